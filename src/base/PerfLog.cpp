#include "base/PerfLog.h"

#include "base/ConfigFile.h"
#include "base/Time.h"

#include <cstdio>

namespace Util::PerfLog {

namespace {
constexpr const char* kMakerDomain = "com.halvorn";
constexpr const char* kLevelKey = "PerfLogLevel";
constexpr double kMillisecondsPerSecond = 1000.0;
} // namespace

Level LevelFromSetting(int setting)
{
    switch (setting) {
    case 0:
        return std::nullopt;
    case 1:
        return 0;
    case 2:
        return 1;
    default:
        return 2;
    }
}

const Level* GetLevel()
{
    static const Level level = [] {
        const ConfigFile settings(kMakerDomain);
        return LevelFromSetting(settings.GetInt(kLevelKey, 0));
    }();
    return &level;
}

Scope::Scope(const Level* level, int minimumLevel, const char* label)
    : level_(level)
    , minimumLevel_(minimumLevel)
    , label_(label)
{
    if (level_ && level_->has_value())
        startSeconds_ = Time::GetSeconds();
}

Scope::~Scope() { Finish(); }

void Scope::Finish()
{
    if (!level_ || !level_->has_value() || **level_ < minimumLevel_)
        return;
    const double elapsedMilliseconds = (Time::GetSeconds() - startSeconds_) * kMillisecondsPerSecond;
    std::fprintf(stderr, "[PerfLog] %s: %f ms\n", label_ ? label_ : "", elapsedMilliseconds);
}

} // namespace Util::PerfLog
