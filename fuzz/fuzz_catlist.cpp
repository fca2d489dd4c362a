// The category list reader on arbitrary text; whatever it reads must save and read back as
// the same names.
#include "ts_class.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<ts::Bytes> names = ts::ParseCategoryList(text);
    for (const auto& name : names) {
        if (name.find_first_of(std::string_view("\r\n\0", 3)) != ts::Bytes::npos) {
            std::fprintf(stderr, "fuzz_catlist: a name holds a line break or a zero byte\n");
            std::abort();
        }
    }
    if (ts::ParseCategoryList(ts::CategoryListToBytes(names)) != names) {
        std::fprintf(stderr, "fuzz_catlist: the names do not read back after saving\n");
        std::abort();
    }
    return 0;
}
