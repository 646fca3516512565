// SPDX-License-Identifier: MIT
#pragma once
// Connections in the order they entered, linked through the connections themselves, so
// that entering and leaving never allocate: the one waiting longest comes first.
namespace platform {

// Item: a type with members `Item* older` and `Item* newer`.
template <class Item>
class ConnectionQueue {
public:
    Item* oldest() const { return oldest_; }

    void append(Item& item)
    {
        item.older = newest_;
        item.newer = nullptr;
        (newest_ ? newest_->newer : oldest_) = &item;
        newest_ = &item;
    }

    void remove(Item& item)
    {
        (item.older ? item.older->newer : oldest_) = item.newer;
        (item.newer ? item.newer->older : newest_) = item.older;
        item.older = item.newer = nullptr;
    }

private:
    Item* oldest_ = nullptr;
    Item* newest_ = nullptr;
};

}  // namespace platform
