// problems.h: the problems a build finds in its inputs, collected so that
// all of them are reported at once, before anything is compressed or
// written.
#ifndef GANTRY_PACK_COMMON_PROBLEMS_H
#define GANTRY_PACK_COMMON_PROBLEMS_H

#include <string>
#include <vector>

#include "pack/common/pack_exit_codes.h"

namespace pack {

class Problems {
public:
    void Add(Status status) {
        if (!status.ok()) list_.push_back(std::move(status));
    }
    void Add(int code, std::string message) { list_.push_back(Fail(code, std::move(message))); }
    bool empty() const { return list_.empty(); }
    size_t size() const { return list_.size(); }

    // Ok when there are none. Otherwise the first problem's status (the
    // inputs are checked in the order they are given, so that is the first
    // one the user wrote), with every message, one a line; the tool prints
    // each line with its own "gantry-pack: " prefix.
    Status Combined() const {
        if (list_.empty()) return Ok();
        if (list_.size() == 1) return list_.front();
        std::string message = std::to_string(list_.size()) + " problems in the inputs; nothing was written:";
        for (const Status &problem : list_) message += "\n" + problem.message;
        return Fail(list_.front().code, message);
    }

private:
    std::vector<Status> list_;
};

} // namespace pack

#endif // GANTRY_PACK_COMMON_PROBLEMS_H
