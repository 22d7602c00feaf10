// The parameter commands of the console: the automatable list, and scrambling, defaulting, comparing and
// describing every element parameter, each put on the clipboard as tab-separated text for a spreadsheet.

#include "base/Clipboard.h"
#include "base/Random.h"
#include "dsp/framework/DSPSetImpl.h"
#include "dsp/framework/Element.h"
#include "plugin/ParamSetImpl.h"
#include "plugin/console/ConsoleCommandManager.h"

#include <cmath>
#include <string>

namespace ConsoleCommand {

namespace {

// Parses a console line into a mode, a parameter filter and options, then walks the elements'
// parameters once per repetition and writes them as a tab-separated table to the clipboard. Each
// repetition makes one random generator that the visitors of the elements share, so a drawn value
// depends on how many listed parameters came before it. The visitors also add to the same table
// and the same counts, and the counts of the last repetition feed the closing message. Only the
// scramble and default modes write to parameters; the others read and compare. Checking a scramble
// later needs the same seed, filter and nondefault option. A separate command copies a list built
// by the DSP code.
enum class ParamMode : int { Scramble = 0, Default = 1, CompareToDefault = 2, CompareToSeed = 3, Snapshot = 4 };
// Session drops the config parameters, Config drops the state ones and All keeps both; internal
// parameters are left out under each of the three.
enum class ParamFilter : int { Session = 0, Config = 1, All = 2 };

// Indexed by the number of a ParamFilter, so the order here must follow that enum.
constexpr const char* kFilterNames[] = {"session", "config", "all"};
constexpr DSP::ParamValueSource kConsoleSource{DSP::kOriginSystem, DSP::kUIThread};

void copyText(const String& text) { Util::Clipboard::SetData({}, {}, text); }

char mark(bool value) { return value ? '1' : '0'; }

/// What one repetition counts, across all elements.
struct RepetitionCounts {
    // Parameters that passed the filter, not the full number the elements have.
    int total = 0;
    // Parameters whose range leaves one value. The comparison messages report them apart, because
    // a match there says little.
    int singleValue = 0;
    int defaultMatches = 0;
    int seedMatches = 0;
    // Describes the first mismatch in visiting order. Empty means none so far, and finish() relies
    // on that to keep the first one.
    String firstDefaultMismatch;
    String firstSeedMismatch;
};

/// Visits one element's parameters: draws a value for each listed one (the same draw in every mode, so that a
/// scramble can later be compared with its seed), writes when the mode says so, and adds a table row.
class ParamRandomizationVisitor final : public DSP::Element::ParamVisitor {
public:
    // The generator, table and counts are held by reference and must outlive the visitor.
    // consoleCommandParam() makes a new visitor for each element but hands over the same three
    // objects, so draws, rows and totals run on from one element to the next.
    ParamRandomizationVisitor(Util::Random& random, std::string& table, RepetitionCounts& counts, String elementName,
        ParamFilter filter, ParamMode mode, bool nonDefault, bool set)
        : random_(random)
        , table_(table)
        , counts_(counts)
        , elementName_(std::move(elementName))
        , filter_(filter)
        , mode_(mode)
        , nonDefault_(nonDefault)
        , set_(set)
    {
    }

    // Maps the draw linearly onto the range: for -12 to 12, r = 0.75 gives a seed value of 6. An
    // unlisted parameter returns before the draw and uses up no random number, so another filter
    // shifts the values of the parameters that follow.
    void VisitFloatParam(const String& name, const DSP::ElementParam<float>& param) override
    {
        if (!listed(param.GetInfo()))
            return;
        const value_range<float> range = param.GetRange();
        const float fallback = param.GetDefault();
        // Read before finish() may write, as the change mark compares the new value against it.
        const float old = param.GetValue(DSP::kUIThread);
        beginRow("Float", name, param.GetInfo(), text(range.min), text(range.max), text(fallback), text(old));
        const float r = random_.NextFloat();
        float seed = range.min + (range.max - range.min) * r;
        // A draw that hits the default is replaced by one end of the range. A second draw would
        // shift the values of later parameters. For a range of 0 to 1, a default of 0 gives 1, and
        // a default of 0.5 gives 0.
        if (nonDefault_ && seed == fallback)
            seed = fallback == range.min ? range.max : range.min;
        finish(param, "float", name, old, fallback, seed, range.max <= range.min);
    }

    void VisitBoolParam(const String& name, const DSP::ElementParam<bool>& param) override
    {
        if (!listed(param.GetInfo()))
            return;
        const value_range<bool> range = param.GetRange();
        const bool fallback = param.GetDefault();
        const bool old = param.GetValue(DSP::kUIThread);
        beginRow("Bool", name, param.GetInfo(), text(range.min), text(range.max), text(fallback), text(old));
        const float r = random_.NextFloat();
        // Splits the draw in the middle: 0.5 gives true, 0.49 gives false.
        bool seed = r >= 0.5f;
        if (nonDefault_ && seed == fallback)
            seed = !fallback;
        // A range that starts at true or ends at false holds a single value.
        finish(param, "bool", name, old, fallback, seed, range.min || !range.max);
    }

    void VisitEnumParam(const String& name, const DSP::ElementParamEnum& param) override
    {
        if (!listed(param.GetInfo()))
            return;
        const value_range<unsigned> range = param.GetRange();
        const unsigned fallback = param.GetDefault();
        const unsigned old = param.GetValue(DSP::kUIThread);
        beginRow("Enum", name, param.GetInfo(), text(range.min), text(range.max), text(fallback), text(old));
        const float r = random_.NextFloat();
        const float drawn
            = static_cast<float>(range.min) + (static_cast<float>(range.max) - static_cast<float>(range.min)) * r;
        // The cast cuts off the fraction, so adding 0.5 rounds to the nearest index. For a range
        // of 0 to 3, r = 0.5 gives 1.5, then 2.0 and index 2, while r = 0.1 gives 0.3, then 0.8
        // and index 0. Without the addition, the top index would need r to reach 1.
        unsigned seed = static_cast<unsigned>(drawn + 0.5f);
        if (nonDefault_ && seed == fallback)
            seed = fallback == range.min ? range.max : range.min;
        finish(param, "enum", name, old, fallback, seed, range.min >= range.max);
    }

private:
    static String text(float value) { return String("%1").Arg(value); }
    static String text(bool value) { return String("%1").Arg(mark(value)); }
    static String text(unsigned value) { return String("%1").Arg(value); }

    // Decides before a draw or row is made whether a parameter takes part. A config parameter, for
    // instance, is skipped under Session and kept under Config and All. A kind other than
    // internal, config or state passes under each filter.
    bool listed(const DSP::ElementParamInfo& info) const
    {
        const std::int32_t kind = info.GetKind();
        if (kind == DSP::ElementParamInfo::kKindInternal)
            return false;
        if (kind == DSP::ElementParamInfo::kKindConfig && filter_ == ParamFilter::Session)
            return false;
        if (kind == DSP::ElementParamInfo::kKindState && filter_ == ParamFilter::Config)
            return false;
        return true;
    }

    // Writes the first eight of the thirteen columns and leaves the line open with a trailing tab;
    // finish() adds the other five and the newline. The two must be called as a pair, with no
    // other row begun in between.
    void beginRow(const char* typeWord, const String& name, const DSP::ElementParamInfo& info, const String& min,
        const String& max, const String& fallback, const String& old)
    {
        // There are only two words here: whatever isn't config is shown as param.
        const char* kindWord = info.GetKind() == DSP::ElementParamInfo::kKindConfig ? "config" : "param";
        table_ += String("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t")
                      .Arg(elementName_)
                      .Arg(typeWord)
                      .Arg(name)
                      .Arg(kindWord)
                      .Arg(min)
                      .Arg(max)
                      .Arg(fallback)
                      .Arg(old)
                      .View();
    }

    // Shared end of the three visit methods: writes if the mode asks for it, reads the value back,
    // closes the row and counts. The value type T selects the matching text() overload, so floats,
    // bools and enum indices go through the same comparisons.
    template <class Param, class T>
    void finish(
        const Param& param, const char* typeWord, const String& name, T old, T fallback, T seed, bool singleValue)
    {
        if (set_) {
            if (mode_ == ParamMode::Scramble)
                param.SetValue(DSP::kUIThread, seed, kConsoleSource);
            else if (mode_ == ParamMode::Default)
                param.SetValue(DSP::kUIThread, fallback, kConsoleSource);
        }
        // Read back after a possible write, so that the row and the matches show what the
        // parameter reports and not what was sent to it.
        const T now = param.GetValue(DSP::kUIThread);
        // Exact comparisons on purpose: a NaN never matches anything.
        const bool matchesDefault = now == fallback;
        const bool matchesSeed = now == seed;
        // A NaN is marked as changed even if the old value was NaN too, since the two don't
        // compare equal.
        table_ += String("%1\t%2\t%3\t%4\t%5\n")
                      .Arg(text(now))
                      .Arg(mark(!(now == old)))
                      .Arg(mark(matchesDefault))
                      .Arg(text(seed))
                      .Arg(mark(matchesSeed))
                      .View();
        // One mismatch is enough for the closing message; the others can be found in the table by
        // their 0 mark.
        if (!matchesDefault && counts_.firstDefaultMismatch.IsEmpty())
            counts_.firstDefaultMismatch = String("Element %1 %2 param %3 value %4 default %5")
                                               .Arg(elementName_)
                                               .Arg(typeWord)
                                               .Arg(name)
                                               .Arg(text(now))
                                               .Arg(text(fallback));
        if (!matchesSeed && counts_.firstSeedMismatch.IsEmpty())
            counts_.firstSeedMismatch = String("Element %1 %2 param %3 value %4 seed %5")
                                            .Arg(elementName_)
                                            .Arg(typeWord)
                                            .Arg(name)
                                            .Arg(text(now))
                                            .Arg(text(seed));
        ++counts_.total;
        counts_.singleValue += singleValue ? 1 : 0;
        counts_.defaultMatches += matchesDefault ? 1 : 0;
        counts_.seedMatches += matchesSeed ? 1 : 0;
    }

    Util::Random& random_;
    // One growing buffer for the whole table: a String would be copied at every row.
    std::string& table_;
    RepetitionCounts& counts_;
    String elementName_;
    ParamFilter filter_;
    ParamMode mode_;
    // Alters seed values, so a comparison needs the same setting as the scramble it checks.
    bool nonDefault_;
    // True for the two writing modes; finish() still looks at the mode to choose between seed and
    // default.
    bool set_;
};

// Goes by the start of the line. Whatever begins with none of the four words becomes a snapshot,
// which writes nothing to the parameters.
ParamMode modeOf(const String& line)
{
    if (line.StartsWith("scramble", false))
        return ParamMode::Scramble;
    if (line.StartsWith("default", false))
        return ParamMode::Default;
    if (line.StartsWith("comptodefault", false))
        return ParamMode::CompareToDefault;
    if (line.StartsWith("comptoseed", false))
        return ParamMode::CompareToSeed;
    return ParamMode::Snapshot;
}

// Ends in two spaces because the messages put their next sentence straight after it; empty if
// there was no mismatch.
String mismatchNote(const String& firstMismatch)
{
    return firstMismatch.IsEmpty() ? String() : String("First mismatch: %1.  ").Arg(firstMismatch);
}

} // namespace

// An empty list ends the command quietly, leaving the clipboard alone and showing no message.
void Manager::consoleCommandDumpParams()
{
    const std::vector<std::uint8_t> bytes = DSP::DumpParamList(delegate_->getDSPSet());
    if (bytes.empty())
        return;
    copyText(String::FromBytes(bytes.data(), bytes.size()));
    delegate_->getSurface().showMessageBox(
        MessageKind::Information, "Params Dumped!", "WooHa, it worked! Paste your params list into Excel.");
}

// Reads the options, refuses combinations that can't work, then runs the repetitions and reports.
// "scramble config 3x", for example, selects Scramble, the Config filter and three repetitions
// without a given seed.
void Manager::consoleCommandParam(const String& line)
{
    const ParamMode mode = modeOf(line);
    ParamFilter filter = ParamFilter::Session;
    bool nonDefault = false;
    unsigned repetitions = 1;
    // Stays invalid until a number is typed, which keeps "no seed" apart from the seed 0.
    checked_value<unsigned> seed;

    const std::vector<String> words = line.Simplified().Split(' ');
    // Word 0 has already chosen the mode. The options may come in any order, a later one replaces
    // an earlier one of its sort, and a word that fits nothing is passed over without a message.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const String word = words[i].ToLower();
        if (word == "session")
            filter = ParamFilter::Session;
        else if (word == "config")
            filter = ParamFilter::Config;
        else if (word == "all")
            filter = ParamFilter::All;
        else if ((mode == ParamMode::Scramble || mode == ParamMode::CompareToSeed) && word == "nondefault")
            nonDefault = true;
        else if (mode == ParamMode::Scramble && word.EndsWith("x")) {
            // "3x" loses its last letter and gives 3. When scrambling, a word such as "max" also
            // lands here, fails the conversion and leaves the count unchanged.
            if (const checked_value<unsigned> count = word.Left(word.Length() - 1).ToUInt(10); count.IsValid())
                repetitions = count.Value();
        } else if (const checked_value<unsigned> number = word.ToUInt(10); number.IsValid())
            seed = number;
    }

    EditorSurface& surface = delegate_->getSurface();
    if (mode == ParamMode::CompareToSeed && !seed.IsValid()) {
        surface.showMessageBox(MessageKind::Information, "Error",
            "When comparing to a seed, a random seed must be given. We have a seed need that you "
            "need to feed, agreed?");
        return;
    }
    // With a fixed seed, each repetition would build the same generator and draw the same values
    // again. A single repetition may have a seed.
    if (repetitions >= 2 && seed.IsValid()) {
        surface.showMessageBox(MessageKind::Information, "Error",
            "When scrambling params with more than one repetition, don't provide a seed. Your seed "
            "greed cannot proceed!");
        return;
    }

    const bool set = mode == ParamMode::Scramble || mode == ParamMode::Default;
    const int modeNumber = static_cast<int>(mode);
    const int filterNumber = static_cast<int>(filter);
    RepetitionCounts counts;
    for (unsigned repetition = 0; repetition < repetitions; ++repetition) {
        Util::Random random(
            0.0f, 1.0f, seed.IsValid() ? checked_value<int>(static_cast<int>(seed.Value())) : checked_value<int>());
        // Asked from the generator rather than taken from the option, so it is known even when
        // none was typed. It goes into the first line of the table, from where it can be typed
        // back for a comparison.
        const unsigned seedInUse = static_cast<unsigned>(random.GetSeed());
        copyText(String("Running repetition %1 of %2 with random seed %3 (mode = %4, set = %5, set non-default = %6, "
                        "filter = %7)")
                     .Arg(repetition + 1)
                     .Arg(repetitions)
                     .Arg(seedInUse)
                     .Arg(static_cast<unsigned>(modeNumber))
                     .Arg(mark(set))
                     .Arg(mark(nonDefault))
                     .Arg(static_cast<unsigned>(filterNumber)));

        std::string table = String("Param snapshot\tFilter = %1\tRandom seed = %2\n")
                                .Arg(kFilterNames[filterNumber])
                                .Arg(seedInUse)
                                .ToStdString();
        // These headings must keep the order in which beginRow() and finish() write their fields.
        table += "Element Name\tParam Type\tParam Name\tSerialization Type\tMin Value\tMax Value\tDefault Value\t"
                 "Original Value\tNew Value\tChange?\tEqual Default?\tSeed Value\tMatch Seed?\n";
        // Cleared so that the totals belong to one pass and don't add up over the repetitions.
        counts = RepetitionCounts{};
        // The order of the elements decides which draw a parameter gets, so a comparison relies on
        // meeting them in the same order as the scramble did.
        for (const auto& [elementName, element] : delegate_->getDSPSet().GetElements()) {
            if (!element)
                continue;
            element->BeginStateChange();
            {
                ParamRandomizationVisitor visitor(random, table, counts, elementName, filter, mode, nonDefault, set);
                element->VisitParams(visitor);
            }
            element->EndStateChange();
        }
        // Sent once per repetition, after the last element, and left out in the reading modes,
        // which change no values.
        if (set)
            delegate_->onParamsChanged();
        copyText(String(std::move(table)));
    }
    // After "0x" the loop hasn't run, so there is no success to report.
    if (repetitions == 0)
        return;

    switch (mode) {
    case ParamMode::Scramble:
        showMessageLater("Param Scramble",
            String("Scrambled params %1%2successfully. Paste into Excel for details.")
                .Arg(nonDefault ? "to non-default values " : "")
                .Arg(repetitions == 1 ? String() : String("%1 times ").Arg(repetitions)));
        break;
    case ParamMode::Default:
        showMessageLater(
            "Param Set Defaults", "Set params to default values successfully. Paste into Excel for details.");
        break;
    case ParamMode::CompareToDefault:
        showMessageLater("Param Comp To Defaults",
            String("%1 of %2 params match their default values (%3 have a range that only allow the "
                   "default value). %4Paste into Excel for details.")
                .Arg(counts.defaultMatches)
                .Arg(counts.total)
                .Arg(counts.singleValue)
                .Arg(mismatchNote(counts.firstDefaultMismatch)));
        break;
    case ParamMode::CompareToSeed:
        showMessageLater("Param Comp To Seed",
            String("%1 of %2 params match random values for the given seed (%3 have a range that only "
                   "allows a single value, so they'll always match). %4Paste into Excel for details.")
                .Arg(counts.seedMatches)
                .Arg(counts.total)
                .Arg(counts.singleValue)
                .Arg(mismatchNote(counts.firstSeedMismatch)));
        break;
    case ParamMode::Snapshot:
        showMessageLater("Param Snapshot", "Paste into Excel to see a snapshot of params.");
        break;
    }
}

} // namespace ConsoleCommand
