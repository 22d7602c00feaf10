// The console's window on the processing profilers: status and switches, the list of profilers by group, and
// their logged block times copied to the clipboard as tab-separated text.

#include "base/Clipboard.h"
#include "plugin/console/ConsoleCommandManager.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace ConsoleCommand {

namespace {

using Profiler = DSP::BufferProfiler;
using Settings = DSP::BufferProfiler::Settings;
using History = std::vector<Profiler::Result>;

// Handles the console's profiler command: one entry point splits off the option word and then
// changes a setting, shows a message or copies logged times. Copying looks for a group first and
// then for a single profiler, fetches the histories into local vectors and describes the table as
// a list of columns pointing into them. One function turns that list into text row by row, so the
// histories must stay alive and unmoved until it returns. In a group with a parent, the parent's
// history also supplies the buffer lengths against which the members' loads are measured.
const char* const kCommand = "perf";
const char* const kUsageTitle = "Perf Usage";

// The numbers index kColumnLabels, so the two lists must change together.
enum class ColumnKind : int { ElapsedMs = 0, Samples = 1, BufferTimeMs = 2, CpuPercent = 3 };

constexpr const char* kColumnLabels[] = {"Elapsed (ms)", "Samples", "Buffer Time (ms)", "% CPU"};

// Says what a column shows, whose sample rate applies and where its rows come from. It owns
// neither the profiler nor the log, and dumpText() and cellText() follow both pointers without a
// null check, so both must be set before a column is handed over.
struct Column {
    ColumnKind kind = ColumnKind::ElapsedMs;
    const Profiler* profiler = nullptr;
    const History* log = nullptr;
};

/// Profilers filed by group: key 0 for those without one, the group index plus one for the others, each key in
/// registration order.
using GroupTable = std::map<unsigned, std::vector<Profiler*>>;

// A key comes into being only together with its first profiler, so no list in the table is empty.
// The map is sorted, which puts the profilers without a group first when it is walked.
GroupTable groupTable(const Settings& settings)
{
    GroupTable table;
    for (unsigned i = 0; i < settings.GetProfilerCount(); ++i) {
        Profiler* profiler = settings.GetProfiler(i);
        if (!profiler)
            continue;
        const checked_value<int> group = profiler->GetGroup();
        table[group.IsValid() ? static_cast<unsigned>(group.Value()) + 1 : 0].push_back(profiler);
    }
    return table;
}

// Two missing parents count as equal, one missing and one given as different. Validity is compared
// first, so Value() is read only when both sides have one.
bool sameParent(const checked_value<String>& a, const checked_value<String>& b)
{
    return a.IsValid() == b.IsValid() && (!a.IsValid() || a.Value() == b.Value());
}

// Starts a line for each key with its first profiler and adds the others after commas. The first
// member's parent stands for the whole group, as it does in copyGroup(), and members that differ
// from it are marked.
String listText(const Settings& settings)
{
    String text("These are all of the registered profilers.\n");
    for (const auto& [key, profilers] : groupTable(settings)) {
        // front() needs a non-empty list, which groupTable() guarantees.
        const checked_value<String> groupParent = profilers.front()->GetParent();
        for (std::size_t i = 0; i < profilers.size(); ++i) {
            const Profiler& profiler = *profilers[i];
            if (i == 0) {
                if (key == 0) {
                    text += String("\nGlobal: %1").Arg(profiler.GetName());
                } else {
                    const String parent
                        = groupParent.IsValid() ? String(" (parent %1)").Arg(groupParent.Value()) : String();
                    // Turns the key back into the group index: key 1 prints as group 0, the number
                    // that copylog takes.
                    text += String("\nGroup %1%2: %3").Arg(key - 1).Arg(parent).Arg(profiler.GetName());
                }
                continue;
            }
            text += String(", %1%2")
                        .Arg(profiler.GetName())
                        .Arg(sameParent(profiler.GetParent(), groupParent)
                                ? ""
                                : " warning! inconsistent parent within group!");
        }
    }
    return text;
}

String statusText(const Settings& settings)
{
    // Off wins over paused, so the pause setting shows only while logging is enabled.
    const char* logging = !settings.IsEnabled() ? "off" : settings.IsPaused() ? "paused" : "on";
    return String("Performance logging: %1\nDropout threshold: %2%\nDropout alerts: %3")
        .Arg(logging)
        .Arg(settings.GetDropoutThreshold(), 0)
        .Arg(settings.GetDropoutAlerts() ? "on" : "off");
}

String usageText()
{
    struct Line {
        const char* text;
        const char* option;
    };
    static constexpr Line kLines[] = {
        {"%1 %2 | Shows inline profiler status", "status"},
        {"\n%1 %2 <0 or 1>| Enables or disables full data dumps to the clipboard (requires reinstantiation)", "log"},
        {"\n%1 %2 <0 or 1>| Pauses or unpauses profiler logging", "pause"},
        {"\n%1 %2 | Clears logged data from memory", "clearlog"},
        {"\n%1 %2 <new threshold percent> | Sets dropout threshold", "threshold"},
        {"\n%1 %2 <0 or 1>| Enables or disables dropout alerts", "showalerts"},
        {"\n%1 %2 | Shows a list of all registered profilers", "list"},
        {"\n%1 %2 <profiler name or group index>| Copies the full data log for a profiler or profiler group to the "
         "clipboard",
            "copylog"},
    };
    String text("Halvorn inline profiler supported commands\n\n");
    // The command word comes from kCommand, but the option words are spelled out in the table
    // above and again in consoleCommandPerf(), so a renamed option needs both changed.
    for (const Line& line : kLines)
        text += String(line.text).Arg(kCommand).Arg(line.option);
    return text;
}

// Fixed notation keeps exponents out of the cells, however small or large the value.
String number(double value, int decimals) { return String::Number(value, decimals, 'f'); }

/// One cell of the dump; empty where the column's log, or the reference it needs, has no entry.
String cellText(const Column& column, std::size_t row, const Column* reference)
{
    // Logs in one dump may differ in length, while dumpText() runs to the end of the longest. A
    // shorter one leaves its remaining cells empty.
    if (row >= column.log->size())
        return String();
    const Profiler::Result& entry = (*column.log)[row];
    const double elapsedMs = 1000.0 * entry.seconds;
    // Tested before the column kind, so an entry with a negative time leaves its sample count
    // empty as well.
    if (elapsedMs < 0.0)
        return String();
    if (column.kind == ColumnKind::ElapsedMs)
        return number(elapsedMs, 2);
    if (column.kind == ColumnKind::Samples)
        return String::Number(entry.frames);

    // Both stay 0 if the column's profiler has no sample rate. The two copy functions add these
    // kinds only for profilers that have one.
    double bufferMs = 0.0;
    double cpuPercent = 0.0;
    if (const checked_value<float> ownRate = column.profiler->GetSampleRate(); ownRate.IsValid()) {
        // With a reference column every load is measured against the parent's buffer lengths.
        unsigned frames = entry.frames;
        float rate = ownRate.Value();
        // Rows are paired by index: row 7 of a member is set against row 7 of the parent. If the
        // parent's log ends earlier, the cell stays empty, as there is no buffer length to measure
        // against.
        if (reference) {
            const checked_value<float> referenceRate = reference->profiler->GetSampleRate();
            if (row >= reference->log->size() || !referenceRate.IsValid())
                return String();
            frames = (*reference->log)[row].frames;
            rate = referenceRate.Value();
        }
        // 480 frames at 48000 Hz last 10 ms, so 2.5 ms of work is a load of 25.0. A member that
        // logged 120 frames would reach 100.0 by its own count, but against a parent row of 480
        // frames it shows 25.0, which makes the loads within a group comparable. An entry with
        // zero frames gets a load of 0 instead of a division by zero.
        bufferMs = 1000.0 * frames / rate;
        cpuPercent = bufferMs > 0.0 ? 100.0 * elapsedMs / bufferMs : 0.0;
    }
    return column.kind == ColumnKind::BufferTimeMs ? number(bufferMs, 2) : number(cpuPercent, 1);
}

// The reference is null when each load is to be measured against the profiler's own buffers. The
// extra header line names the profilers and is needed only where columns of several stand side by
// side.
String dumpText(const std::vector<Column>& columns, bool twoHeaderLines, const Column* reference)
{
    // Built in one growing buffer: a full log is ten thousand rows.
    std::string text;
    if (twoHeaderLines) {
        const Profiler* previous = nullptr;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i != 0)
                text += '\t';
            // A name is written only where the profiler changes, so it stands above the first of
            // its columns. Four parent columns followed by a member's give the parent's name,
            // three empty cells and then the member's name. The tabs are written regardless, which
            // keeps the names aligned with the labels below.
            if (columns[i].profiler != previous)
                text += columns[i].profiler->GetName().View();
            previous = columns[i].profiler;
        }
        text += '\n';
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 0)
            text += '\t';
        text += kColumnLabels[static_cast<int>(columns[i].kind)];
    }
    text += '\n';

    std::size_t rows = 0;
    // The longest log sets the number of rows; if the logs are all empty, only the headings come
    // out.
    for (const Column& column : columns)
        rows = std::max(rows, column.log->size());
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i != 0)
                text += '\t';
            text += cellText(columns[i], row, reference).View();
        }
        text += '\n';
    }
    return String(std::move(text));
}

// Chooses the advice from the two switches: unpause, wait for the DSP to process buffers, or
// enable logging. The pause advice also requires logging to be enabled, because unpausing alone
// wouldn't help while it is off. The subject is a profiler name or a group index, and the flag
// picks the wording to match.
void showNoResults(EditorSurface* surface, const Settings& settings, const String& subject, bool group)
{
    if (settings.IsEnabled() && settings.IsPaused()) {
        const char* text = group ? "None of the profilers in group %1 (or its parent, if any) have results to report. "
                                   "Logging is enabled but paused. You must unpause logging with '%2 %3 0'."
                                 : "Profiler %1 has no results to report. Logging is enabled but paused. You must "
                                   "unpause logging with '%2 %3 0'.";
        surface->showMessageBox(
            MessageKind::Warning, "No Events", String(text).Arg(subject).Arg(kCommand).Arg("pause"));
    } else if (settings.IsEnabled()) {
        const char* text = group ? "None of the profilers in group %1 (or its parent, if any) have results to report. "
                                   "Logging is enabled, so the DSP must not have processed any buffers yet."
                                 : "Profiler %1 has no results to report. Logging is enabled, so the DSP must not "
                                   "have processed any buffers yet.";
        surface->showMessageBox(MessageKind::Warning, "No Events", String(text).Arg(subject));
    } else {
        const char* text = group ? "None of the profilers in group %1 (or its parent, if any) have results to report. "
                                   "You must enable logging with '%2 %3 1' and reinstantiate."
                                 : "Profiler %1 has no results to report. You must enable logging with '%2 %3 1' and "
                                   "reinstantiate.";
        surface->showMessageBox(
            MessageKind::Warning, "Performance Logged", String(text).Arg(subject).Arg(kCommand).Arg("log"));
    }
}

// A warning only: both callers go on to copy what the log holds.
void showOverflow(EditorSurface* surface)
{
    surface->showMessageBox(MessageKind::Warning, "Overflow warning",
        String("Warning! Overflow has occurred, so these results are not the most recent. You can "
               "use %1 %2 to manually clear the log just before events of interest.")
            .Arg(kCommand)
            .Arg("clearlog"));
}

void copyProfiler(EditorSurface* surface, const Settings& settings, const Profiler& profiler)
{
    History log;
    // False is taken as an overflow, not as a failure. Entries may still be there, so whether
    // there is something to copy is decided by the log being empty.
    const bool overflow = !profiler.GetHistory(log);
    if (log.empty()) {
        showNoResults(surface, settings, profiler.GetName(), false);
        return;
    }
    if (overflow)
        showOverflow(surface);

    const checked_value<float> rate = profiler.GetSampleRate();
    std::vector<Column> columns{{ColumnKind::Samples, &profiler, &log}, {ColumnKind::ElapsedMs, &profiler, &log}};
    // Without a sample rate a frame count can't be turned into time, so the two columns that
    // depend on it are left out.
    if (rate.IsValid()) {
        columns.push_back({ColumnKind::BufferTimeMs, &profiler, &log});
        columns.push_back({ColumnKind::CpuPercent, &profiler, &log});
    }
    String text = String("Profiler %1\n").Arg(profiler.GetName());
    if (rate.IsValid())
        text += String("Sampling rate %2 Hz\n").Arg(rate.Value(), 0);
    text += "\n";
    // The heading already names the only profiler, so no line of names is needed, and without a
    // reference the loads go by its own buffers.
    text += dumpText(columns, false, nullptr);
    Util::Clipboard::SetData({}, {}, text);
    surface->showMessageBox(MessageKind::Information, "Performance Logged",
        String("Profiler %1 results are on the clipboard.").Arg(profiler.GetName()));
}

// The member list must not be empty, since its front is read at once; copyLog() checks that. The
// clipboard is written only near the end, so each early return leaves its content as it was.
void copyGroup(EditorSurface* surface, const Settings& settings, unsigned group, const std::vector<Profiler*>& members)
{
    const Profiler* parent = nullptr;
    // The first member alone decides on the parent; other members aren't asked.
    if (const checked_value<String> parentName = members.front()->GetParent(); parentName.IsValid()) {
        parent = settings.FindProfiler(parentName.Value());
        // A parent that was named but isn't registered ends the copy, because its buffers are what
        // the loads would be measured against.
        if (!parent) {
            surface->showMessageBox(MessageKind::Critical, "Parent Not Found",
                String("Profiler '%1' gave '%2' as a parent, but '%3' cannot be found.")
                    .Arg(members.front()->GetName())
                    .Arg(parentName.Value())
                    .Arg(parentName.Value()));
            return;
        }
    }

    bool overflow = false;
    History parentLog;
    if (parent)
        overflow = !parent->GetHistory(parentLog);
    // Sized once, before pointers to its elements are taken. The columns keep the address of each
    // log, which growing the vector later would invalidate.
    std::vector<History> logs(members.size());
    // The call stands to the left of the ||, so it runs for each member even after an overflow was
    // seen. The other way round, the logs of the remaining members would stay empty.
    for (std::size_t i = 0; i < members.size(); ++i)
        overflow = !members[i]->GetHistory(logs[i]) || overflow;

    checked_value<float> rate;
    bool consistent = true;
    // Compares each known rate with the last one noted and passes over profilers without one.
    // 48000, none, 48000 is consistent; 48000, 44100 is not. If they agree, the variable ends up
    // holding the common rate for the heading.
    auto noteRate = [&](const Profiler& profiler) {
        const checked_value<float> own = profiler.GetSampleRate();
        if (!own.IsValid())
            return;
        if (rate.IsValid() && rate.Value() != own.Value())
            consistent = false;
        rate = own;
    };
    if (parent)
        noteRate(*parent);
    for (const Profiler* member : members)
        noteRate(*member);
    // The members' loads are worked out with the parent's rate and the heading gives a single one,
    // so mixed rates are refused.
    if (!consistent) {
        surface->showMessageBox(MessageKind::Critical, "Multi-rate profiling",
            "The profilers in the group (including the parent, if any) don't have a consistent "
            "sampling rate. This is currently unsupported.");
        return;
    }

    // One entry in the parent or in a single member is enough to go on.
    const bool anyResults
        = !parentLog.empty() || std::any_of(logs.begin(), logs.end(), [](const History& log) { return !log.empty(); });
    const String groupText = String::Number(group);
    if (!anyResults) {
        showNoResults(surface, settings, groupText, true);
        return;
    }
    if (overflow)
        showOverflow(surface);

    std::vector<Column> columns;
    std::size_t referenceIndex = 0;
    // Puts the parent's columns first: samples, buffer time, elapsed time and load, the second and
    // fourth only if it has a sample rate. Members get no sample or buffer time columns of their
    // own.
    if (parent) {
        const bool parentRate = parent->GetSampleRate().IsValid();
        columns.push_back({ColumnKind::Samples, parent, &parentLog});
        if (parentRate)
            columns.push_back({ColumnKind::BufferTimeMs, parent, &parentLog});
        // Becomes 2 with a sample rate and 1 without. cellText() takes only the profiler and the
        // log from the reference, and these are the same in each of the parent's columns.
        referenceIndex = columns.size();
        columns.push_back({ColumnKind::ElapsedMs, parent, &parentLog});
        if (parentRate)
            columns.push_back({ColumnKind::CpuPercent, parent, &parentLog});
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
        columns.push_back({ColumnKind::ElapsedMs, members[i], &logs[i]});
        // Asks for the member's own rate, even though the parent's is used in the calculation when
        // there is one; cellText() needs both.
        if (members[i]->GetSampleRate().IsValid())
            columns.push_back({ColumnKind::CpuPercent, members[i], &logs[i]});
    }
    // Taken after the list is complete, so that no later insertion moves it.
    const Column* reference = parent ? &columns[referenceIndex] : nullptr;

    String text = String("Profiler group %1: ").Arg(group);
    for (std::size_t i = 0; i < members.size(); ++i)
        text += String("%1%2").Arg(i == 0 ? "" : ", ").Arg(members[i]->GetName());
    text += "\n";
    if (parent)
        text += String("Parent profiler: %1\n").Arg(parent->GetName());
    if (rate.IsValid())
        text += String("Sampling rate %2 Hz\n").Arg(rate.Value(), 0);
    text += "\n";
    text += dumpText(columns, true, reference);
    Util::Clipboard::SetData({}, {}, text);
    surface->showMessageBox(MessageKind::Information, "Performance Logged",
        String("Profiler group %1 results are on the clipboard.").Arg(groupText));
}

// A number is tried as a group index first. If no such group exists, the text goes on to the
// search by name, so a profiler called "12" can be reached as long as there is no group 12.
void copyLog(EditorSurface* surface, const Settings& settings, const String& argument)
{
    if (argument.IsEmpty()) {
        surface->showMessageBox(
            MessageKind::Critical, "No Profiler Given", "You must give a profiler name or index to copy results");
        return;
    }
    if (const checked_value<unsigned> group = argument.ToUInt(10); group.IsValid()) {
        const GroupTable table = groupTable(settings);
        // The table is keyed by the index plus one, so group 3 is looked up under key 4.
        if (const auto found = table.find(group.Value() + 1); found != table.end() && !found->second.empty()) {
            copyGroup(surface, settings, group.Value(), found->second);
            return;
        }
    }
    const Profiler* profiler = settings.FindProfiler(argument);
    if (!profiler) {
        surface->showMessageBox(MessageKind::Critical, "Profiler Not Found",
            String("'%1' is not a valid profiler name or group index.").Arg(argument));
        return;
    }
    copyProfiler(surface, settings, *profiler);
}

/// The remainder after an option word, trimmed.
String argumentOf(const String& rest, const char* option) { return rest.Mid(String(option).Length()).Trimmed(); }

} // namespace

// Reads the line as command word, option and argument. Without a surface, or if the line doesn't
// begin with the command word, it returns without a message.
void Manager::consoleCommandPerf(EditorSurface* surface, const String& line, Settings& settings)
{
    if (!surface || !line.StartsWith(kCommand))
        return;
    // Checked before the option is read, so even status and the help end here while no profiler is
    // registered.
    if (settings.GetProfilerCount() == 0) {
        surface->showMessageBox(MessageKind::Critical, "No Profilers Available",
            "There are no profilers registered at this time. You must instrument at least one "
            "function with a BufferProfiler in order to use the inline profiling tools.");
        return;
    }
    const String rest = line.Mid(String(kCommand).Length()).Trimmed().ToLower();
    auto showStatus = [&] { surface->showMessageBox(MessageKind::Information, kUsageTitle, statusText(settings)); };

    // Status, clearlog and list take no argument and must match as a whole, so "list all" ends at
    // the usage text. The others are tested by their start because an argument may follow. No
    // option word begins with another one, so the order of the tests doesn't matter; a new word
    // should keep it that way.
    if (rest == "status") {
        showStatus();
    } else if (rest.StartsWith("log")) {
        // Only a valid number changes the switch: 0 turns logging off, another number turns it on.
        if (const checked_value<unsigned> value = argumentOf(rest, "log").ToUInt(10); value.IsValid())
            settings.SetEnabled(value.Value() != 0);
        surface->showMessageBox(MessageKind::Information, "Reinstantiation Required",
            "You must reinstantiate for logging enable/disable to take effect.");
    } else if (rest.StartsWith("pause")) {
        if (const checked_value<unsigned> value = argumentOf(rest, "pause").ToUInt(10); value.IsValid())
            settings.SetPaused(value.Value() != 0);
        // Shown whether or not a number was given, so a bare "pause" reports the state without
        // changing it.
        showStatus();
    } else if (rest == "clearlog") {
        settings.ClearLogs();
        surface->showMessageBox(MessageKind::Information, "Logs Cleared", "Logged data has been cleared.");
    } else if (rest.StartsWith("threshold")) {
        String argument = argumentOf(rest, "threshold");
        // The help writes the threshold as "n%"; the sign is allowed.
        if (argument.EndsWith("%"))
            argument = argument.Left(argument.Length() - 1).Trimmed();
        // "80 %" has by now lost its sign and the space before it, leaving 80. Text that doesn't
        // convert keeps the old threshold, which the status then shows.
        if (const checked_value<float> value = argument.ToFloatNoNaN(); value.IsValid())
            settings.SetDropoutThreshold(value.Value());
        showStatus();
    } else if (rest.StartsWith("showalerts")) {
        if (const checked_value<unsigned> value = argumentOf(rest, "showalerts").ToUInt(10); value.IsValid())
            settings.SetDropoutAlerts(value.Value() != 0);
        showStatus();
    } else if (rest == "list") {
        surface->showMessageBox(MessageKind::Information, "Profiler List", listText(settings));
    } else if (rest.StartsWith("copylog")) {
        // The name is looked up trimmed and in lower case, so the lowered remainder serves.
        copyLog(surface, settings, argumentOf(rest, "copylog"));
    } else {
        // Reached with an unknown option and also when nothing follows the command word.
        surface->showMessageBox(MessageKind::Information, kUsageTitle, usageText());
    }
}

} // namespace ConsoleCommand
