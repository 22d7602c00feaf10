/*
 * Looks up the environment, the password database and uname(2) afresh on each call, and falls back
 * to a fixed value when they give nothing usable.
 */
#include "platform/UserSettingsLocation.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    // HOME can be missing in a host started by a service manager; the password database still knows.
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest, which must not reach the unsigned cast.
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    struct passwd entry { };
    struct passwd* found = nullptr;
    // A user without an entry yields 0 with `found` null, so both are tested; pw_dir points into
    // `buffer`, and returning copies it out.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/tmp";
}

std::string withSlash(std::string folder)
{
    // "/root" and "/root/" both lead to "/root/.config/".
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

std::string userConfigFolder()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return withSlash(config);
    return withSlash(homeFolder()) + ".config/";
}

std::string hostName()
{
    struct utsname names { };
    std::string name;
    if (::uname(&names) == 0)
        name = names.nodename;
    for (char& c : name) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_' || c == '.';
        if (!allowed)
            c = '_';
    }
    // Testing the first byte also rules out "." and "..", which name folders.
    if (name.empty() || name.front() == '.')
        return "localhost";
    return name;
}

} // namespace Platform
