/*
 * Lists the adapters through GetAdaptersAddresses and keeps pointers to those that are up and not
 * loopback. The pointers in up_ lead into buffer_, so they hold only while that buffer stays as it
 * is.
 */
#include "platform/up_adapters_windows.hpp"

namespace site_assessment {

UpAdapters::UpAdapters(ULONG family, ULONG flags) {
    // The list can grow between two calls; a few tries settle it.
    ULONG size = 16 * 1024;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // After an overflow, size holds what Windows asked for, so the next round allocates that
        // much.
        buffer_.resize(size);
        status = GetAdaptersAddresses(
            family, flags, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer_.data()), &size);
    }
    if (status != NO_ERROR) {
        return;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer_.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus == IfOperStatusUp && adapter->IfType != IF_TYPE_SOFTWARE_LOOPBACK) {
            up_.push_back(adapter);
        }
    }
}

}  // namespace site_assessment
