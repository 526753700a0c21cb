// Lets this test binary act as a peer program on a COM port (see tests/serial/peer.h).
#include "tests/serial/peer.h"

namespace {
const bool kPeer = (testing_support::RunPeerIfAsked(), true);
}  // namespace
