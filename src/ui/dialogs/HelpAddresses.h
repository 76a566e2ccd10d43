#pragma once
// The program's addresses, all of them here, and the help page of each topic.
#include <string>

// The product has no web site yet: its home, FAQ, support and folder-flags pages are pages of the help
// shipped inside the program, which the window shows in its help viewer.
extern const char* const HomePageUrl;
extern const char* const FaqPageUrl;
extern const char* const SupportPageUrl;    // how to report a problem
extern const char* const FolderArticleUrl;  // excluding a folder from auto-check, comparing folders
// The help page of a topic: 1000 contents, 1010 main window, 1011 options, 1101 auto-check (its
// exclusions), 1102 filter, 1103 quick check; the contents for any other number.
std::string HelpTopicUrl(int Topic);
