#pragma once
// One process-wide implementation of a platform interface, replaceable by the window or a test.
#include <memory>

template <typename Interface, typename Default>
class ServiceSlot {
 public:
  Interface& Get() { return *Current; }
  // Null puts the default back; the previous object is handed to the caller.
  std::unique_ptr<Interface> Install(std::unique_ptr<Interface> next) {
    auto previous = std::move(Current);
    Current = next ? std::move(next) : std::make_unique<Default>();
    return previous;
  }

 private:
  std::unique_ptr<Interface> Current = std::make_unique<Default>();
};
