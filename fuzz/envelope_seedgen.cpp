// Seals key files into envelopes with the password the envelope fuzz target tries, at the
// smallest derivation cost, as seeds for fuzz_envelope.
//
//     envelope_seedgen OUTPUT_FOLDER KEYFILE...
#include "ts_envelope.h"
#include "ts_file.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: envelope_seedgen OUTPUT_FOLDER KEYFILE...\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string in = argv[i];
        const std::string name = in.substr(in.find_last_of('/') + 1);
        ts::WriteFileSafely(folder + "/" + name, ts::SealEnvelope(ts::ReadWholeFile(in), "Seed-Pw1",
                                                                  ts::kMinEnvelopeParameters));
    }
    return 0;
}
