#include "shell/gtk/cookies.hpp"

#include <memory>

namespace tessel::gtk {
namespace {

// The engine leaves a null in the list for a stored cookie it cannot read (one whose text is not
// UTF-8); g_autolist(SoupCookie) would hand it to soup_cookie_free, which complains of a null.
struct CookieListFree {
  void operator()(GList* list) const {
    g_list_free_full(list, [](gpointer cookie) {
      if (cookie) soup_cookie_free(static_cast<SoupCookie*>(cookie));
    });
  }
};
using CookieList = std::unique_ptr<GList, CookieListFree>;

}  // namespace

CookieRecord to_record(SoupCookie* c) {
  CookieRecord r;
  r.name = soup_cookie_get_name(c);
  r.value = soup_cookie_get_value(c);
  if (const char* d = soup_cookie_get_domain(c)) r.domain = d;
  if (const char* p = soup_cookie_get_path(c)) r.path = p;
  r.secure = soup_cookie_get_secure(c);
  r.http_only = soup_cookie_get_http_only(c);
  switch (soup_cookie_get_same_site_policy(c)) {
    case SOUP_SAME_SITE_POLICY_STRICT: r.same_site = SameSite::Strict; break;
    case SOUP_SAME_SITE_POLICY_LAX: r.same_site = SameSite::Lax; break;
    case SOUP_SAME_SITE_POLICY_NONE: r.same_site = SameSite::None; break;
  }
  if (GDateTime* exp = soup_cookie_get_expires(c)) r.expires = g_date_time_to_unix(exp);
  return r;
}

void query_cookies(WebKitCookieManager* manager, const std::string& uri,
                   std::function<void(Result<std::vector<CookieRecord>>)> reply) {
  using Reply = std::function<void(Result<std::vector<CookieRecord>>)>;
  webkit_cookie_manager_get_cookies(
      manager, uri.c_str(), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Reply> done(static_cast<Reply*>(data));
        g_autoptr(GError) error = nullptr;
        CookieList list(webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error));
        if (error) return (*done)(fail(error->message));
        std::vector<CookieRecord> out;
        // Nothing of an unreadable cookie to hand over.
        for (GList* l = list.get(); l; l = l->next)
          if (l->data) out.push_back(to_record(static_cast<SoupCookie*>(l->data)));
        (*done)(std::move(out));
      },
      new Reply(std::move(reply)));
}

}  // namespace tessel::gtk
