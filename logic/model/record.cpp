#include "logic/model/record.h"

namespace Logic {

Record::~Record() = default;

bool operator==(const Record& left, const Record& right) {
    // The guid tells most records apart, so it is compared first; the type, a copied value, last.
    return left.GetGuid() == right.GetGuid() && left.GetOwner() == right.GetOwner() &&
           left.GetGlid() == right.GetGlid() && left.GetType() == right.GetType();
}

}  // namespace Logic
