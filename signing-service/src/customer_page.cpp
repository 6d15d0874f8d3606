/*
 * Turns a request's stored payload into the HTML page its link shows, and hands out the stylesheet
 * and script that page loads. customer_page parses the payload and picks the page by status:
 * state_page builds the outcome pages, while a request still open to signing gets the quote
 * followed by the form. The small builders each return an HTML fragment and escape payload text as
 * they insert it, so fragments are joined without escaping them again. Nothing is kept between
 * calls.
 */
#include "customer_page.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "page_assets.hpp"

namespace signing {
namespace {

using nlohmann::json;

// A missing key, a null and a value of another type all read as empty, so callers drop an optional
// row by testing for empty alone. The text comes back unescaped; use esc where it goes straight
// into markup.
std::string text_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Falls back to zero in the same way, so a missing amount prints as "NT$ 0" and a missing discount
// or tax rate hides its row in totals.
double number_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::string esc(const json& object, const char* key) { return html_escape(text_of(object, key)); }

// As the printed quote shows money: whole dollars with thousands commas. Printed from the
// double itself, so that no amount, however large, can wrap round an integer type.
std::string money(double amount) {
  // Rounding comes before the sign test: -0.4 becomes a zero that is not below zero, so it prints
  // "NT$ 0" without a minus.
  const double whole = std::round(amount);
  // The largest double has 309 digits before the point, so this never cuts an amount short.
  char text[512];
  std::snprintf(text, sizeof text, "%.0f", std::fabs(whole));
  std::string digits = text;
  // Working from the right keeps the remaining positions valid after each insert: 1234567 gets a
  // comma at 4, then at 1, giving 1,234,567. Stopping at zero keeps 123456 from starting with a
  // comma.
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<std::size_t>(i), ",");
  return std::string("NT$ ") + (whole < 0 ? "-" : "") + digits;
}

std::string quantity(const json& item) {
  const auto it = item.find("quantity");
  // Unlike number_of, a missing quantity gives empty text, not a zero the customer might take for
  // a real figure.
  if (it == item.end() || !it->is_number()) return {};
  // The JSON form keeps fractions as they are: 2.5 stays "2.5", while a floating 2.0 dumps as
  // "2.0" and loses its ending below to read "2".
  std::string text = it->dump();
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

// Assets are addressed from the page (/s/{token}), so the service also works behind a proxy
// that serves it under a path of its own.
std::string document(const std::string& title, const std::string& body) {
  // The title is escaped here and must arrive raw; the body is inserted as it stands and must
  // already be finished HTML.
  return "<!doctype html>\n<html lang=\"zh-Hant\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
         "<meta name=\"referrer\" content=\"no-referrer\">"
         "<title>" +
         html_escape(title) +
         "</title><link rel=\"stylesheet\" href=\"../assets/sign.css\"></head>\n<body><main class=\"sheet\">" + body +
         "</main></body></html>\n";
}

std::string company_header(const json& company) {
  std::string out = "<header class=\"company\"><h1>" + esc(company, "name") + "</h1>";
  std::string contact;
  // The separator goes in only when something already stands before it, so a company with just an
  // address gets no leading dot.
  for (const char* key : {"phone", "address"}) {
    const std::string value = text_of(company, key);
    if (value.empty()) continue;
    if (!contact.empty()) contact += "<span aria-hidden=\"true\"> · </span>";
    contact += html_escape(value);
  }
  if (!contact.empty()) out += "<p>" + contact + "</p>";
  if (const auto tax_id = text_of(company, "taxId"); !tax_id.empty())
    out += "<p>統一編號 " + html_escape(tax_id) + "</p>";
  return out + "</header>";
}

std::string quote_heading(const json& payload) {
  // Indexing a const json requires the key to exist, so the payload must hold a quote. Optional
  // fields inside it go through text_of, which tolerates their absence.
  const json& quote = payload["quote"];
  std::string out = "<section class=\"summary\"><h2>報價單 " + esc(quote, "number") + "</h2>";
  if (const auto title = text_of(quote, "title"); !title.empty())
    out += "<p class=\"title\">" + html_escape(title) + "</p>";
  out += "<dl class=\"facts\">";
  if (const auto customer = text_of(payload, "customerName"); !customer.empty())
    out += "<div><dt>客戶</dt><dd>" + html_escape(customer) + "</dd></div>";
  out += "<div><dt>案件編號</dt><dd>" + esc(payload, "caseId") + "</dd></div>";
  // This row is always printed, with a dash when the date is missing, empty or not a string. The
  // date is shown as the payload writes it, without parsing.
  const auto valid = quote.find("validUntil");
  out += "<div><dt>有效期限</dt><dd>" +
         (valid != quote.end() && valid->is_string() && !valid->get<std::string>().empty()
              ? html_escape(valid->get<std::string>())
              : std::string("—")) +
         "</dd></div></dl></section>";
  return out;
}

std::string quote_lines(const json& quote) {
  std::string out = "<section aria-label=\"報價項目\"><ol class=\"lines\">";
  for (const auto& item : quote["items"]) {
    // The line total is taken from the payload, not multiplied out here, so rounding on this page
    // cannot make it differ from the quote.
    out += "<li><div class=\"line-head\"><span class=\"line-name\">" + esc(item, "name") +
           "</span><span class=\"line-total\">" + money(number_of(item, "lineTotal")) + "</span></div>";
    if (const auto spec = text_of(item, "spec"); !spec.empty())
      out += "<div class=\"line-spec\">" + html_escape(spec) + "</div>";
    out += "<div class=\"line-qty\">" + quantity(item) + " " + esc(item, "unit") + " × " +
           money(number_of(item, "unitPrice")) + "</div></li>";
  }
  return out + "</ol></section>";
}

std::string percent(double basis_points) {
  char text[32];
  // A hundred basis points make one percent, and %g drops needless zeros: 500 prints "5" and 525
  // prints "5.25".
  std::snprintf(text, sizeof text, "%g", basis_points / 100);
  return text;
}

std::string totals(const json& quote) {
  std::string out = "<dl class=\"totals\"><div><dt>未稅小計</dt><dd>" + money(number_of(quote, "subtotal")) +
                    "</dd></div>";
  // The payload carries the discount as a positive number; the minus sign is added in the markup.
  // Zero or less shows no row.
  if (const double discount = number_of(quote, "discount"); discount > 0)
    out += "<div><dt>折扣</dt><dd>− " + money(discount) + "</dd></div>";
  if (const double rate = number_of(quote, "taxRateBasisPoints"); rate > 0)
    out += "<div><dt>營業稅 " + percent(rate) + "%</dt><dd>" + money(number_of(quote, "taxAmount")) + "</dd></div>";
  return out + "<div class=\"grand\"><dt>總計</dt><dd>" + money(number_of(quote, "total")) + "</dd></div></dl>";
}

std::string conditions(const json& payload) {
  const json& quote = payload["quote"];
  std::string out;
  const auto terms = text_of(quote, "paymentTerms");
  const auto bank = text_of(payload["company"], "bankInfo");
  // One section serves both the quote's terms and the company's bank details, and it is opened
  // only if at least one has text, so no heading stands over nothing.
  if (!terms.empty() || !bank.empty()) {
    out += "<section class=\"note\"><h3>付款條件</h3>";
    if (!terms.empty()) out += "<p>" + html_escape(terms) + "</p>";
    if (!bank.empty()) out += "<p>" + html_escape(bank) + "</p>";
    out += "</section>";
  }
  if (const auto notes = text_of(quote, "notes"); !notes.empty())
    out += "<section class=\"note\"><h3>備註</h3><p>" + html_escape(notes) + "</p></section>";
  return out;
}

std::string sign_form(const json& payload) {
  std::string out =
      "<form class=\"sign\" id=\"sign\" novalidate><h2>確認與簽名</h2>"
      "<fieldset class=\"terms\"><legend>請逐項閱讀並勾選</legend>";
  // The whole text of a term is both the checkbox value and its label. A term that is not a string
  // makes get throw, where text_of would have given empty text.
  for (const auto& term : payload["terms"])
    out += "<label class=\"check\"><input type=\"checkbox\" name=\"term\" value=\"" +
           html_escape(term.get<std::string>()) + "\"><span>" + html_escape(term.get<std::string>()) +
           "</span></label>";
  // The confirm button starts disabled, so without script it cannot be pressed, and the noscript
  // line tells the customer why.
  out +=
      "</fieldset>"
      "<label class=\"field\"><span>簽署人姓名</span>"
      "<input name=\"signerName\" autocomplete=\"name\" maxlength=\"60\" placeholder=\"請填寫本名\"></label>"
      "<div class=\"field\"><span id=\"pad-label\">簽名</span>"
      "<div class=\"pad\"><canvas aria-labelledby=\"pad-label\" role=\"img\"></canvas>"
      "<span class=\"pad-hint\">請在此簽名</span>"
      "<button type=\"button\" class=\"pad-clear\" disabled>清除重簽</button></div></div>"
      "<p class=\"error\" role=\"alert\" hidden></p>"
      "<button type=\"submit\" class=\"confirm\" disabled>確認簽署</button>"
      "<noscript><p class=\"error\">簽名需要開啟瀏覽器的 JavaScript。</p></noscript>"
      "</form><script src=\"../assets/sign.js\" defer></script>";
  return out;
}

// Returns escaped HTML without closing punctuation, because callers finish the sentence
// differently.
std::string contact_line(const json& company) {
  std::string out = "請與" + esc(company, "name") + "聯絡";
  if (const auto phone = text_of(company, "phone"); !phone.empty()) out += "（" + html_escape(phone) + "）";
  return out;
}

// Paragraphs are HTML already escaped.
Page state_page(int status, const json& payload, const std::string& heading,
                std::initializer_list<std::string> paragraphs) {
  const json& company = payload["company"];
  const json& quote = payload["quote"];
  // The heading goes into the h2 unescaped, so it must be fixed text, never payload text. Status
  // 200 picks the "done" style, and any other the "closed" one.
  std::string body = company_header(company) + "<section class=\"outcome outcome-" +
                     (status == 200 ? "done" : "closed") + "\"><h2>" + heading + "</h2>";
  for (const auto& paragraph : paragraphs) body += "<p>" + paragraph + "</p>";
  body += "</section><dl class=\"totals recap\"><div><dt>報價單 " + esc(quote, "number") + "</dt><dd>" +
          esc(quote, "title") + "</dd></div><div class=\"grand\"><dt>總計</dt><dd>" +
          money(number_of(quote, "total")) + "</dd></div></dl>";
  return {status, document(heading, body)};
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once, so the ampersand of an entity just written is not
  // escaped again. Both quote marks are covered because results also land inside attributes. Bytes
  // of multi-byte UTF-8 characters never match a case and pass through unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string taiwan_time(std::int64_t ms) {
  // Adding eight hours and then reading the result as UTC gives Taiwan's clock without consulting
  // the server's time zone: 06:30 UTC comes out as 14:30.
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 + 8 * 3600);
  std::tm t{};
  gmtime_r(&seconds, &t);
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min);
  return text;
}

Page customer_page(const std::optional<RequestState>& state) {
  if (!state)
    return {404, document("找不到簽署連結",
                          "<section class=\"outcome outcome-closed\"><h2>找不到簽署連結</h2>"
                          "<p>這個連結不存在或已刪除，請與傳連結給您的店家聯絡。</p></section>")};
  // Malformed JSON throws from here to the caller; only an absent request is answered with the 404
  // page.
  const json payload = json::parse(state->payload);
  const json& company = payload["company"];
  if (state->status == "signed") {
    const std::string thanks = "感謝您，簽署已送達" + esc(company, "name") + "。";
    // A signed state without signature details still gets its thanks, only without the name and
    // time.
    if (!state->signature) return state_page(200, payload, "已完成簽署", {thanks});
    return state_page(200, payload, "已完成簽署",
                      {html_escape(state->signature->signer_name) + " 已於 " +
                           taiwan_time(state->signature->signed_at) + " 完成簽署。",
                       thanks});
  }
  // Answered with 200, not 410, since the quote was signed after all. The first ten characters of
  // taiwan_time are the date, such as "2026/12/15"; without a stored time the sentence leaves the
  // day out.
  if (state->status == "replaced") {
    // The day only: that is what the customer remembers of the visit.
    const std::string day = state->signed_in_person_at ? taiwan_time(*state->signed_in_person_at).substr(0, 10) : "";
    return state_page(200, payload, "報價已當面簽署",
                      {day.empty() ? std::string("這份報價已當面簽署完成，這個連結不必再簽署。")
                                   : "這份報價已於 " + day + " 當面簽署完成，這個連結不必再簽署。",
                       "如有疑問，" + contact_line(company) + "。"});
  }
  if (state->status == "revoked")
    return state_page(410, payload, "連結已撤銷",
                      {"店家已撤銷這個簽署連結，無法再簽署。", contact_line(company) + "。"});
  if (state->status == "expired")
    return state_page(410, payload, "連結已過期",
                      {"這個簽署連結已超過有效期限，無法再簽署。", contact_line(company) + "重新傳送。"});
  // Any status not caught above gets the form. Of those Store::load produces, only "pending" is
  // left, so a new status needs its own branch before this point.
  const json& quote = payload["quote"];
  // The title uses text_of, not esc, because document escapes it; doing both would show "&amp;" to
  // the customer.
  return {200, document("報價單 " + text_of(quote, "number") + " 簽署｜" + text_of(company, "name"),
                        company_header(company) + quote_heading(payload) + quote_lines(quote) + totals(quote) +
                            conditions(payload) + sign_form(payload))};
}

// The page's relative "../assets/" links resolve to these paths from /s/{token}. Matching is
// exact.
std::optional<Asset> page_asset(std::string_view path) {
  if (path == "/assets/sign.css") return Asset{"text/css; charset=utf-8", kSignCss};
  if (path == "/assets/sign.js") return Asset{"text/javascript; charset=utf-8", kSignJs};
  return std::nullopt;
}

}  // namespace signing
