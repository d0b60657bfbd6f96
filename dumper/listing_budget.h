// Keeps a listing's output proportional to the file it comes from. Sound
// tables print a few times their own bytes at most (every entry costs the file
// at least its own fields and name), but damaged ones can make many entries
// name one long string, or many descriptors share one long table, and the
// output would then grow with the square of the file.
#pragma once
#include <cstdint>

namespace binspy {

class ListingBudget {
public:
    explicit ListingBudget(std::uint64_t file_size) : left_(8 * file_size + 0x10000) {}

    // Takes n characters from the budget; false (and nothing taken) when they
    // no longer fit, after which the listing stops with one damage line.
    bool spend(std::uint64_t n) {
        if (n > left_) return false;
        left_ -= n;
        return true;
    }

private:
    std::uint64_t left_;
};

}  // namespace binspy
