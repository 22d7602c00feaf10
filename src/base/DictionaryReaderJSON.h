#pragma once

#include "base/DictionaryIO.h"

#include <memory>

namespace Util {

/// Replays a stored JSON document onto receivers, leniently: entries that are not {"Type", "Value"}
/// objects, and unknown type names, are skipped. The last byte of the given text is never parsed: the
/// texts this system stores end with a line feed, or the caller's buffer with a terminating zero. A
/// "Value" of the wrong JSON kind for its type throws a `std::exception` out of `Read` and `Walk`; the
/// receiver stack is emptied all the same. One thread at a time.
class DictionaryReaderJSON final : public DictionaryReader {
public:
    DictionaryReaderJSON();
    ~DictionaryReaderJSON() override;
    DictionaryReaderJSON(const DictionaryReaderJSON&) = delete;
    DictionaryReaderJSON& operator=(const DictionaryReaderJSON&) = delete;

    void Read(const std::shared_ptr<DictionaryActions>& actions, const char* begin, const char* end) override;
    void Walk(const std::shared_ptr<DictionaryActions>& actions) override;
    void PushActions(const std::shared_ptr<DictionaryActions>& actions) override;
    void PopActions() override;
    std::shared_ptr<DictionaryActions> CurrentActions() const override;
    std::shared_ptr<DictionaryActions> ParentActions() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Util
