// The manager fixture logged in to the simulated box, with the longer reply
// times of the sanitizer builds and no events of the login left over.
#pragma once

#include <cstdint>
#include <cstring>

#include "../net/manager_fixture.h"
#include "cmd.h"

class OtherTest : public ManagerTest {
 public:
  void SetUp() override {
    ManagerTest::SetUp();
    const auto lanPort = settings.lanBoxPort;
    settings = LoopbackNetSettings();
    settings.lanBoxPort = lanPort;
  }

  void Login() {
    LoginDirect();
    rec.Clear();
  }

  static std::uint32_t U32At(const std::uint8_t* p, std::size_t off) {
    std::uint32_t v;
    std::memcpy(&v, p + off, 4);
    return v;
  }
};
