// The program's addresses and the help page address of each topic.
#include "ui/dialogs/HelpAddresses.h"

const char* const HomePageUrl = "qrc:/help/index.html";
const char* const FaqPageUrl = "qrc:/help/faq.html";
const char* const SupportPageUrl = "qrc:/help/support.html";
const char* const FolderArticleUrl = "qrc:/help/folders.html";

std::string HelpTopicUrl(int Topic) {
  switch (Topic) {
    case 1010:
      return "qrc:/help/main-window.html";
    case 1011:
      return "qrc:/help/options.html";
    case 1101:
      return "qrc:/help/auto-check.html";
    case 1102:
      return "qrc:/help/filter.html";
    case 1103:
      return "qrc:/help/quick-check.html";
    default:
      return HomePageUrl;
  }
}
