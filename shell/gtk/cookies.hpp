#pragma once
#include <functional>
#include <string>
#include <vector>

#include <webkit/webkit.h>

#include "shell/base/cookie.hpp"
#include "shell/base/result.hpp"

namespace tessel::gtk {

CookieRecord to_record(SoupCookie* cookie);

// Asks the store for the cookies it would send to `uri`, in the store's order.
void query_cookies(WebKitCookieManager* manager, const std::string& uri,
                   std::function<void(Result<std::vector<CookieRecord>>)> reply);

}  // namespace tessel::gtk
