#include "project/file_name_order.hpp"

#include <string_view>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

namespace gwpp::project {

FileNameOrder::FileNameOrder() {
    // The C locale reads as "en_US_POSIX", whose order is byte order: the root order instead.
    const std::string_view locale = uloc_getDefault();
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open(locale == "en_US_POSIX" ? "" : locale.data(), &status);
    if (U_FAILURE(status) || collator_ == nullptr) {
        status = U_ZERO_ERROR;
        collator_ = ucol_open("", &status);
    }
    if (collator_ == nullptr) return;
    // Secondary strength: letter case is ignored, accents are not.
    status = U_ZERO_ERROR;
    ucol_setStrength(collator_, UCOL_SECONDARY);
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

FileNameOrder::~FileNameOrder() {
    if (collator_ != nullptr) ucol_close(collator_);
}

bool FileNameOrder::before(std::string_view a, std::string_view b) const {
    if (collator_ == nullptr) return a < b;
    UErrorCode status = U_ZERO_ERROR;
    const auto order = ucol_strcollUTF8(collator_, a.data(), int32_t(a.size()), b.data(),
                                        int32_t(b.size()), &status);
    if (U_FAILURE(status)) return a < b;
    return order == UCOL_LESS;
}

} // namespace gwpp::project
