#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Function {
    std::uint64_t address = 0;
    std::uint64_t bytes = 0;
};

/// The product module's functions by their mangled names, from its symbol table.
std::map<std::string, Function> moduleFunctions()
{
    std::map<std::string, Function> functions;
    FILE* pipe = ::popen(("nm -S --defined-only '" + std::string(TESSALY_PRODUCT_MODULE) + "'").c_str(), "r");
    if (!pipe)
        return functions;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, bytes, type, name;
        if (!(fields >> address >> bytes >> type >> name) || (type != "t" && type != "T" && type != "W"))
            continue;
        functions[name] = {std::stoull(address, nullptr, 16), std::stoull(bytes, nullptr, 16)};
    }
    ::pclose(pipe);
    return functions;
}

} // namespace

TEST(CodeLayout, TheFunctionsALiveBlockRunsLieTogether)
{
    std::ifstream list(TESSALY_BLOCK_CODE_ORDER);
    ASSERT_TRUE(list) << TESSALY_BLOCK_CODE_ORDER;
    const std::map<std::string, Function> functions = moduleFunctions();
    ASSERT_FALSE(functions.empty());

    std::vector<Function> listed;
    std::vector<std::string> missing;
    for (std::string name; std::getline(list, name);) {
        if (name.empty() || name[0] == '#')
            continue;
        const auto found = functions.find(name);
        if (found == functions.end())
            missing.push_back(name);
        else
            listed.push_back(found->second);
    }
    // Renamed and removed functions fall out of the list unnoticed by the linker; past a tenth of it the list
    // no longer describes the block, and tools/block-code-order writes it again.
    ASSERT_FALSE(listed.empty());
    EXPECT_LE(missing.size() * 10, missing.size() + listed.size())
        << missing.size() << " listed functions are not in the module, the first " << missing.front();

    // Laid out one after another, they span their own sizes and the padding that aligns each to 16 bytes.
    std::uint64_t low = UINT64_MAX, high = 0, bytes = 0;
    for (const Function& f : listed) {
        low = std::min(low, f.address);
        high = std::max(high, f.address + f.bytes);
        bytes += f.bytes + 15;
    }
    EXPECT_LE(high - low, bytes) << listed.size() << " functions of " << bytes << " bytes spread over " << (high - low)
                                 << " bytes";
}
