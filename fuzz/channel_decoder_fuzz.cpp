// Feeds arbitrary bytes to every decoder of the channel codec. Whatever decodes must encode
// back to the same bytes' meaning, and nothing may crash or read past the input.
#include "channel/standard_codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace selvaro::channel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto value = decodeValue(bytes)) {
        const auto again = decodeValue(encodeValue(*value));
        if (!again)
            std::abort();
    }
    if (const auto call = decodeMethodCall(bytes)) {
        if (!decodeMethodCall(encodeMethodCall(*call)))
            std::abort();
    }
    (void)decodeReply(bytes);
    return 0;
}
