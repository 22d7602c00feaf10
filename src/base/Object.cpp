/*
 * Links objects into an ownership tree and takes it down from the top, with destroying_ telling a
 * child whether its parent's list still needs updating.
 */
#include "base/Object.h"

#include <algorithm>
#include <utility>

Object::Object(String name)
    : name_(std::move(name))
{
}

Object::~Object()
{
    if (destroying_)
        return;
    destroying_ = true;
    // A parent that is itself being torn down clears our entry as it deletes us.
    if (parent_ && !parent_->destroying_) {
        auto& siblings = parent_->children_;
        if (auto found = std::find(siblings.begin(), siblings.end(), this); found != siblings.end())
            *found = nullptr;
    }
    for (auto& child : children_) {
        // The slot is emptied before the delete, so the list holds no pointer to a child being
        // destroyed.
        if (Object* doomed = std::exchange(child, nullptr))
            delete doomed;
    }
}

void Object::AddChild(Object* child)
{
    if (!child || child->parent_ || child->adopted_)
        return;
    if (std::find(children_.begin(), children_.end(), child) != children_.end())
        return;
    children_.push_back(child);
    // Nothing here clears this flag, so a child can be adopted only once in its life.
    child->adopted_ = true;
    child->parent_ = this;
}
