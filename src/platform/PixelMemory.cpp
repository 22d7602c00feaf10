#include "platform/PixelMemory.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <vector>

namespace Platform {

namespace {

struct Segment {
    int id = -1;
    std::size_t bytes = 0;
};

struct Registry {
    std::mutex mutex;
    int users = 0;
    std::map<const char*, Segment> segments; // by start address
    std::map<int, std::function<void(int)>> listeners;
    int nextToken = 1;
};

Registry& registry()
{
    static Registry* instance = new Registry; // outlives every static that might release a block late
    return *instance;
}

void* allocateSegment(std::size_t bytes, int& id)
{
    id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* memory = ::shmat(id, nullptr, 0);
    // Marked for removal at once: the system frees it when the last process detaches, even if we die.
    ::shmctl(id, IPC_RMID, nullptr);
    if (memory == reinterpret_cast<void*>(-1))
        return nullptr;
    return memory; // new segments are zero-filled
}

} // namespace

void* allocatePixelMemory(std::size_t bytes)
{
    const std::size_t size = bytes > 0 ? bytes : 1;
    Registry& shared = registry();
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        if (shared.users > 0) {
            int id = -1;
            if (void* memory = allocateSegment(size, id)) {
                shared.segments[static_cast<const char*>(memory)] = Segment{id, size};
                return memory;
            }
        }
    }
    void* memory = std::calloc(size, 1);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void releasePixelMemory(void* memory)
{
    if (!memory)
        return;
    Registry& shared = registry();
    Segment segment;
    std::vector<std::function<void(int)>> listeners;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        const auto found = shared.segments.find(static_cast<const char*>(memory));
        if (found == shared.segments.end()) {
            std::free(memory);
            return;
        }
        segment = found->second;
        shared.segments.erase(found);
        for (const auto& [token, listener] : shared.listeners)
            listeners.push_back(listener);
    }
    for (const auto& listener : listeners)
        listener(segment.id);
    ::shmdt(memory);
}

void enableSharedPixelMemory(bool enabled)
{
    std::lock_guard<std::mutex> lock(registry().mutex);
    Registry& shared = registry();
    shared.users = enabled ? shared.users + 1 : std::max(0, shared.users - 1);
}

bool findSharedPixelSegment(const void* memory, int& segmentId, const void*& segmentStart)
{
    Registry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    const char* address = static_cast<const char*>(memory);
    auto after = shared.segments.upper_bound(address);
    if (after == shared.segments.begin())
        return false;
    const auto& [start, segment] = *std::prev(after);
    if (address >= start + segment.bytes)
        return false;
    segmentId = segment.id;
    segmentStart = start;
    return true;
}

int addSharedSegmentListener(std::function<void(int segmentId)> beforeRelease)
{
    Registry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    const int token = shared.nextToken++;
    shared.listeners[token] = std::move(beforeRelease);
    return token;
}

void removeSharedSegmentListener(int token)
{
    Registry& shared = registry();
    std::lock_guard<std::mutex> lock(shared.mutex);
    shared.listeners.erase(token);
}

} // namespace Platform
