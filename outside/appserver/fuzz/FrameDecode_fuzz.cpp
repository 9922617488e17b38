// Feeds arbitrary bytes to the daemon's frame decoder and reads each frame
// as a hello, a request and an answer. Anything but a decoded message or
// ESocketError (or the EOleException an error answer carries) is a fault.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DKW_FUZZ=ON
//   cmake --build build-fuzz --target appserver_frame_fuzz
//   build-fuzz/outside/appserver/appserver_frame_fuzz -max_total_time=60

#include "platform/db/SocketConnection.h"

using namespace socketwire;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    TWireLimits limits;
    limits.MaxFrameBytes = 1 << 20;
    limits.MaxElements = 1 << 16;
    TFrameDecoder decoder(limits.MaxFrameBytes);
    try {
        // Two chunks, so frames that straddle a read are exercised too.
        std::size_t half = size / 2;
        decoder.Feed(std::span<const std::uint8_t>(data, half));
        decoder.Feed(std::span<const std::uint8_t>(data + half, size - half));
        while (std::optional<std::span<const std::uint8_t>> payload = decoder.Next()) {
            Variant message = DecodeMessage(*payload, limits);
            for (int reader = 0; reader < 3; ++reader) {
                try {
                    if (reader == 0) {
                        ParseHello(message);
                    } else if (reader == 1) {
                        ParseRequest(message);
                    } else {
                        Variant args[4];
                        TakeAnswer(message, args);
                    }
                } catch (const ESocketError&) {
                } catch (const EOleException&) {
                }
            }
        }
    } catch (const ESocketError&) {
    }
    return 0;
}
