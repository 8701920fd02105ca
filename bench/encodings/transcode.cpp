// transcode decode|encode <wire name> <in> <out>: one pass of the document decoder or encoder
// over a file, for timing against iconv doing the same conversion.

#include "base/file_reading.hpp"
#include "bridge/documents/document_encoding.hpp"

#include <cstdio>
#include <cstring>
#include <string>

using namespace gwpp::documents;

// Reads the whole input into memory, converts it in one call and only then opens the output, so a
// failed conversion leaves an existing output file untouched. Any first argument other than
// "decode" encodes. Exit status 2 means bad arguments, encoding or input; 1 means the conversion
// or the write failed.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: transcode decode|encode <encoding> <in> <out>\n");
        return 2;
    }
    const bool decoding = std::strcmp(argv[1], "decode") == 0;
    const auto encoding = encodingFromWireName(argv[2]);
    auto input = gwpp::base::readRegularFile(argv[3]);
    if (!encoding || !input) {
        std::fprintf(stderr, "bad encoding or input\n");
        return 2;
    }
    std::string output;
    if (decoding) {
        auto decoded = decode(input->bytes, encoding, std::nullopt);
        if (!decoded) return std::fprintf(stderr, "%s\n", decoded.error().c_str()), 1;
        output = std::move(decoded->text);
    } else {
        auto encoded = encodeText(input->bytes, *encoding);
        if (!encoded) return std::fprintf(stderr, "%s\n", encoded.error().c_str()), 1;
        output = std::move(*encoded);
    }
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out || std::fwrite(output.data(), 1, output.size(), out) != output.size()) return 1;
    // Buffered bytes may reach the disk only at this close, so its result decides the exit status
    // too.
    return std::fclose(out) == 0 ? 0 : 1;
}
