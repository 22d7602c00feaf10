#pragma once

#include "base/String.h"
#include "base/Trackable.h"

#include <vector>

/// A named node of an ownership tree: a parent deletes its children when it is destroyed. A child destroyed
/// first leaves an empty slot in its parent's list, so the list keeps its size and anyone walking it skips
/// null entries. Handlers bound to the object end with it (see `Trackable`). Same thread as the tree.
class Object : public Trackable {
public:
    explicit Object(String name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// Adopts `child` unless it is null, already has a parent, is already here, or was ever adopted before.
    void AddChild(Object* child);

    const String& GetName() const { return name_; }
    Object* GetParent() const { return parent_; }
    /// In the order they were added; entries of children destroyed before this object are null.
    const std::vector<Object*>& GetChildren() const { return children_; }

private:
    String name_;
    bool destroying_ = false;
    bool adopted_ = false;
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
};
