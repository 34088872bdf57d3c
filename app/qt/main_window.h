#pragma once
// The main dialog's window (template 103): two browse buttons with their path boxes,
// Convert, "Add mark" and the hidden Close button. Escape and the close box give the close
// command; the window menu (right button on the dialog) holds what the dialog logic appends
// to it. Beyond the template, a recording dropped onto the window fills the source box.

#include <QMenu>

#include <functional>
#include <string>

#include "dialog_window.h"

namespace ostrel {

class MainWindow final : public DialogWindow {
 public:
  MainWindow();

  void appendMenuSeparator();
  void appendMenuItem(int itemId, const std::string& text);
  QMenu& windowMenu() { return menu_; }

  // Receives the id of a chosen window-menu item.
  std::function<void(int)> onSystemCommand;

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QMenu menu_;
};

}  // namespace ostrel
