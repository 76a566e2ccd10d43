// An exception from an event handler is shown in an error box and goes no further.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "platform/Prompts.h"
#include "support/PlatformDoubles.h"
#include "ui/VorelaneApplication.h"

TEST(VorelaneApplicationTest, AnErrorInAHandlerIsShownAndGoesNoFurther) {
  auto owned = std::make_unique<ScriptedPrompts>();
  // The raw pointer is kept before ownership moves into InstallPrompts, so the recorded boxes can
  // still be read afterwards.
  ScriptedPrompts* prompts = owned.get();
  InstallPrompts(std::move(owned));
  EXPECT_TRUE(DeliverShowingErrors([] { return true; }));
  // A throwing handler gives false and one error box: a std::exception shows its own message,
  // while the thrown int 42 shows a fixed text.
  EXPECT_FALSE(
      DeliverShowingErrors([]() -> bool { throw std::runtime_error("Failed to set data for 'Volume'"); }));
  EXPECT_FALSE(DeliverShowingErrors([]() -> bool { throw 42; }));
  ASSERT_EQ(prompts->Calls.size(), 2u);
  EXPECT_EQ(prompts->Calls[0].What, ScriptedPrompts::Kind::Error);
  EXPECT_EQ(prompts->Calls[0].Text, "Failed to set data for 'Volume'");
  EXPECT_EQ(prompts->Calls[1].Text, "An unknown error occurred.");
  // Uninstalls the scripted boxes so that later tests start without them.
  InstallPrompts(nullptr);
}
