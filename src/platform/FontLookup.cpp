/*
 * Turns a family name or a style request into a font file by asking Fontconfig, and keeps what it
 * learned. All of that lives in one process-wide state, and each public function locks its mutex
 * and initialises the library before touching it. A request is answered from the maps when it can
 * be; otherwise a pattern is built, completed, matched and then checked against what was asked.
 * Adding a font file empties the maps, so later requests are matched afresh.
 */
#include "platform/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace Platform::FontLookup {

namespace {

// Works byte by byte and drops only the space character, so "DejaVu Sans" becomes "dejavusans"
// while "Foo-Bar" keeps its hyphen. The loop variable is an unsigned char because std::tolower is
// undefined for negative values, which bytes above 127 can be in a plain char.
std::string foldName(const std::string& name)
{
    std::string folded;
    folded.reserve(name.size());
    for (unsigned char c : name)
        if (c != ' ')
            folded.push_back(static_cast<char>(std::tolower(c)));
    return folded;
}

// Gives an empty string when the property is missing or `index` is past its last value; the loops
// over family names end on that. The text is copied because the pointer belongs to the pattern and
// dies with it.
std::string stringOf(FcPattern* pattern, const char* object, int index = 0)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, index, &value) != FcResultMatch || !value)
        return {};
    return reinterpret_cast<const char*>(value);
}

using FaceKey = std::tuple<std::string, bool, Slant, bool>;

// Reading the configuration and listing the families is slow enough to matter when a canvas makes its
// fonts, so the answers are kept; registering a file is the only thing that changes them.
struct State {
    // Guards everything below. The methods here take no lock themselves, so the caller must hold
    // it already.
    std::mutex mutex;
    bool initialised = false;
    bool familiesListed = false;
    std::map<std::string, std::string> familyByFoldedName;
    // Misses are kept too, as an empty optional, so a style that is lacking is matched only once.
    std::map<FaceKey, std::optional<FontFile>> faces;
    // The outer optional says whether the question was asked, the inner one whether a font was
    // found.
    std::optional<std::optional<FontFile>> standard;
    // Paths added successfully. `forgetAnswers` leaves them alone, because the configuration still
    // holds those fonts.
    std::set<std::string> registered;

    bool ensureInitialised()
    {
        // Only success is remembered: after a failed FcInit the next request tries again.
        if (!initialised)
            initialised = FcInit() == FcTrue;
        return initialised;
    }

    void forgetAnswers()
    {
        familiesListed = false;
        familyByFoldedName.clear();
        faces.clear();
        standard.reset();
    }

    void listFamilies()
    {
        if (familiesListed)
            return;
        familiesListed = true;
        FcPattern* all = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, all, objects);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                // A face may carry several family names (its own and a style group's); each one counts.
                for (int n = 0;; ++n) {
                    const std::string family = stringOf(set->fonts[i], FC_FAMILY, n);
                    if (family.empty())
                        break;
                    // emplace keeps the first spelling when two names fold to the same key.
                    familyByFoldedName.emplace(foldName(family), family);
                }
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(all);
    }
};

State& state()
{
    static State s;
    return s;
}

// Looks through all the names of the face, since the family asked for may be its second or third
// name. The first index without a name ends the search.
bool hasFamily(FcPattern* match, const std::string& family)
{
    const std::string wanted = foldName(family);
    for (int n = 0;; ++n) {
        const std::string name = stringOf(match, FC_FAMILY, n);
        if (name.empty())
            return false;
        if (foldName(name) == wanted)
            return true;
    }
}

// Copies everything out of `match`, so the caller may destroy the pattern afterwards. Without a
// file path there is no answer; a missing index leaves `faceIndex` at 0.
std::optional<FontFile> fileOf(FcPattern* match)
{
    FontFile file;
    file.path = stringOf(match, FC_FILE);
    if (file.path.empty())
        return std::nullopt;
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        file.faceIndex = index;
    file.family = stringOf(match, FC_FAMILY);
    file.postscriptName = stringOf(match, FC_POSTSCRIPT_NAME);
    return file;
}

// The configuration's best font for the pattern, which it fills in with defaults first. The caller owns
// the result.
FcPattern* bestMatch(FcPattern* pattern)
{
    // FcFontMatch expects both substitutions to have been made: the configuration's rules first,
    // then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    return FcFontMatch(nullptr, pattern, &result);
}

} // namespace

std::optional<std::string> findFamily(const std::string& name)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ensureInitialised())
        return std::nullopt;
    s.listFamilies();
    const auto found = s.familyByFoldedName.find(foldName(name));
    if (found == s.familyByFoldedName.end())
        return std::nullopt;
    return found->second;
}

std::optional<FontFile> findFace(const std::string& family, bool bold, Slant slant, bool condensed)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ensureInitialised() || family.empty())
        return std::nullopt;
    // The key holds the family exactly as spelled, so "DejaVu Sans" and "dejavusans" are
    // remembered separately.
    const FaceKey key{family, bold, slant, condensed};
    if (const auto known = s.faces.find(key); known != s.faces.end())
        return known->second;

    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, slant == Slant::Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(pattern, FC_WIDTH, condensed ? FC_WIDTH_CONDENSED : FC_WIDTH_NORMAL);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPattern* match = bestMatch(pattern);
    FcPatternDestroy(pattern);

    std::optional<FontFile> answer;
    // Fontconfig substitutes another family when it lacks this one, so the name has to be checked
    // before the style.
    if (match && hasFamily(match, family)) {
        // These values stand when the matched face does not state the property, as
        // FcPatternGetInteger then leaves its output alone.
        int weight = FC_WEIGHT_REGULAR;
        int matchedSlant = FC_SLANT_ROMAN;
        int width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
        FcPatternGetInteger(match, FC_WIDTH, 0, &width);
        // The configuration offers the regular face when the style is missing; that is not the font asked for.
        const bool weightFits = !bold || weight >= FC_WEIGHT_DEMIBOLD;
        // Slant must agree both ways, and oblique counts as italic. Weight and width are tested
        // only when bold or condensed was requested, so a plain request accepts a bold face if
        // that is the best match.
        const bool slantFits = (slant == Slant::Italic) == (matchedSlant != FC_SLANT_ROMAN);
        const bool widthFits = !condensed || width <= FC_WIDTH_SEMICONDENSED;
        if (weightFits && slantFits && widthFits)
            answer = fileOf(match);
    }
    if (match)
        FcPatternDestroy(match);
    s.faces.emplace(key, answer);
    return answer;
}

std::optional<FontFile> standardFont()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ensureInitialised())
        return std::nullopt;
    if (s.standard)
        return *s.standard;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    std::optional<FontFile> answer;
    if (pattern) {
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (FcPattern* match = bestMatch(pattern)) {
            answer = fileOf(match);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    // Assigning an empty answer still fills the outer optional, so a failed search is not repeated
    // either.
    s.standard = answer;
    return answer;
}

bool registerFontFile(const std::string& path)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ensureInitialised() || path.empty())
        return false;
    if (s.registered.count(path))
        return true;
    if (FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(path.c_str())) != FcTrue)
        return false;
    // Recorded only after success, so a file that was refused can be tried again. The answers go
    // as well, because an earlier miss may now be found.
    s.registered.insert(path);
    s.forgetAnswers();
    return true;
}

} // namespace Platform::FontLookup
