// The worker's messages taken from the replaceable texts.
#include "app/ui_texts.h"

namespace ostrel {

ConversionMessages conversionMessagesFrom(const UiTexts& texts) {
  ConversionMessages m;
  m.errAuOpen = texts.errAuOpen;
  m.errSysFile = texts.errSysFile;
  m.errOpenFile = texts.errOpenFile;
  m.errOpenLib = texts.errOpenLib;
  m.errLibType = texts.errLibType;
  m.breakByUser = texts.breakByUser;
  m.readError = texts.readError;
  m.success = texts.success;
  m.noVideo = texts.noVideo;
  return m;
}

}  // namespace ostrel
