#include "logic/model/record.h"

namespace Logic {

Record::~Record() = default;

bool operator==(const Record& left, const Record& right) {
    return left.GetType() == right.GetType() && left.GetOwner() == right.GetOwner() &&
           left.GetGuid() == right.GetGuid() && left.GetGlid() == right.GetGlid();
}

}  // namespace Logic
