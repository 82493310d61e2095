// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FolderWalk.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

void forEachItemBelow(int folder, const std::function<void(int item, const struct stat& status)>& visit) {
    const int listing = ::dup(folder);
    DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Non-blocking: a FIFO is opened (and then skipped) without waiting for a writer.
        const int item = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (item < 0)
            continue; // a link (ELOOP) or an unreadable item
        struct stat status {};
        if (::fstat(item, &status) == 0 && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode))) {
            visit(item, status);
            if (S_ISDIR(status.st_mode))
                forEachItemBelow(item, visit);
        }
        ::close(item);
    }
    ::closedir(entries);
}

} // namespace vantrel
