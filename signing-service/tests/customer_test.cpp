// The customer's side over real HTTP: the link's page in each state, and signing through it.
#include "customer_page.hpp"
#include "http_fixture.hpp"

using namespace signing_test;

namespace {

// The defaults make a signing the service accepts, so each test changes only the part it is about.
// The picture is passed as raw bytes and encoded here; a test of broken base64 has to overwrite
// signaturePng afterwards.
json signing(const std::string& name = "王小明", json terms = payload()["terms"], const std::string& png = kPng) {
  return {{"signerName", name}, {"acceptedTerms", std::move(terms)}, {"signaturePng", base64(png)}};
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Plays both sides of a request: open() and sign() act as the customer through the token,
// status_of() as the shop through its key.
class CustomerTest : public HttpTest {
 protected:
  // The empty last argument makes call() leave out the Authorization header; the default would
  // send kKey, and the token alone would no longer be what is tested.
  Reply open(const std::string& token) { return call("GET", "/s/" + token, {}, {}); }
  Reply sign(const std::string& token, const json& body) { return call("POST", "/s/" + token, body.dump(), {}); }
  std::string status_of(const std::string& id) { return call("GET", "/v1/requests/" + id).data()["status"]; }
};

TEST_F(CustomerTest, ThePendingPageShowsTheQuoteAndTheStatementsToTick) {
  // The altered figures no longer add up: 4200 - 200 + 210 is 4210 and 2.5 x 350 is 875, yet the
  // page must show the total 4,410 and the line total 4,200. It prints these stored amounts and
  // does not work them out again.
  auto tricky = payload();
  tricky["customerName"] = "<script>alert(1)</script>";
  tricky["quote"]["items"][0]["quantity"] = 2.5;
  tricky["quote"]["discount"] = 200;
  const auto created = call("POST", "/v1/requests", tricky.dump()).data();
  const auto page = open(token_of(created));
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("cache-control"), "no-store");
  EXPECT_EQ(page.header("referrer-policy"), "no-referrer");
  EXPECT_TRUE(contains(page.header("content-security-policy"), "default-src 'none'; script-src 'self'"));
  EXPECT_EQ(page.header("access-control-allow-origin"), "");
  // The asset paths are relative: from a page under /s/, ../assets/sign.css resolves to
  // /assets/sign.css. The tax label is 500 basis points shown as 5%, and the discount carries a
  // minus sign (U+2212), not a hyphen.
  for (const std::string part :
       {"沃莎設計", "02-1234-5678", "報價單 Q-0001", "客廳窗簾", "VSC-20260910-0001", "遮光布", "寬 240",
        "2.5 才 × NT$ 350", "NT$ 4,200", "− NT$ 200", "營業稅 5%", "NT$ 210", "NT$ 4,410", "簽約付 50%",
        "value=\"條款一\"", "value=\"條款三\"", "確認簽署", "&lt;script&gt;alert(1)&lt;/script&gt;",
        "href=\"../assets/sign.css\"", "src=\"../assets/sign.js\""})
    EXPECT_TRUE(contains(page.body, part)) << part;
  EXPECT_FALSE(contains(page.body, "<script>alert"));
  // The search covers the whole body, so even a plain link in the markup would fail it.
  EXPECT_FALSE(contains(page.body, "http")) << "everything the page loads is its own";
}

TEST_F(CustomerTest, SigningStoresTheSignatureOnceAndThePageSaysSo) {
  const auto created = create();
  const std::string token = token_of(created), id = created["id"];
  // The signing time comes from the service's clock, not from the body: 20:26:40 plus 60 seconds
  // gives the 20:27:40 in the reply.
  now_ = kT0 + 60'000;
  // The name has an ideographic space before it and an ordinary one after it; both are trimmed, as
  // the shop's view below shows.
  const auto signed_now = sign(token, signing("\u3000王小明 "));
  ASSERT_EQ(signed_now.status, 200) << signed_now.body;
  EXPECT_EQ(signed_now.data(), json({{"status", "signed"}, {"signedAt", "2026-05-28T20:27:40.000Z"}}));

  const auto shop_view = call("GET", "/v1/requests/" + id).data();
  EXPECT_EQ(shop_view["status"], "signed");
  EXPECT_EQ(shop_view["signature"]["signerName"], "王小明");
  EXPECT_EQ(shop_view["signature"]["imageDataUrl"], "data:image/png;base64," + base64(kPng));
  EXPECT_EQ(shop_view["signature"]["acceptedTerms"], payload()["terms"]);

  const auto page = open(token);
  EXPECT_EQ(page.status, 200);
  EXPECT_TRUE(contains(page.body, "已完成簽署"));
  EXPECT_TRUE(contains(page.body, "王小明 已於 2026/05/29 04:27 完成簽署"));  // Taiwan's clock
  EXPECT_FALSE(contains(page.body, "<form"));

  const auto again = sign(token, signing("別人"));
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.data(), json({{"error", "not_pending"}, {"status", "signed"}}));
  EXPECT_EQ(call("GET", "/v1/requests/" + id).data()["signature"]["signerName"], "王小明");
}

TEST_F(CustomerTest, RefusesASigningThatIsNotCompleteAndKeepsTheLinkOpen) {
  const auto created = create();
  const std::string token = token_of(created), id = created["id"];
  auto no_picture = signing();
  no_picture.erase("signaturePng");
  auto not_base64 = signing();
  not_base64["signaturePng"] = "%%%";
  // A missing field, an empty name or statements that are not exactly the quote's in the same
  // order give invalid_request; a picture that is not base64 or no PNG gives invalid_signature. A
  // name of nothing but spaces, ideographic ones included, counts as empty.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "invalid_request"},
      {signing("").dump(), "invalid_request"},
      {signing("\u3000 ").dump(), "invalid_request"},
      {signing("王小明", {"條款一", "條款二"}).dump(), "invalid_request"},
      {signing("王小明", {"條款三", "條款二", "條款一"}).dump(), "invalid_request"},
      {no_picture.dump(), "invalid_request"},
      {not_base64.dump(), "invalid_signature"},
      {signing("王小明", payload()["terms"], "GIF89a not a png").dump(), "invalid_signature"},
  };
  for (const auto& [body, error] : cases) {
    const auto reply = call("POST", "/s/" + token, body, {});
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.data()["error"], error) << body;
  }
  EXPECT_EQ(status_of(id), "pending");
  EXPECT_EQ(open(token).status, 200);
}

TEST_F(CustomerTest, RefusesAnOversizedSignature) {
  const std::string token = token_of(create());
  // Past the body limit it is not even read; within it, the picture itself is still too big.
  const std::string huge_png = png_picture(520, 520, true);
  // These two assertions hold the picture between the limits: over 1,048,576 bytes itself, while
  // its base64 form, a third longer, plus 1024 bytes for the other fields still fits the body
  // limit. Otherwise both calls below could be refused for the same reason.
  ASSERT_GT(huge_png.size(), kMaxSignatureBytes);
  ASSERT_LT(base64(huge_png).size() + 1024, kMaxSignBody);
  EXPECT_EQ(sign(token, signing("王小明", payload()["terms"], huge_png + std::string(300'000, 'x'))).status, 413);
  const auto refused = sign(token, signing("王小明", payload()["terms"], huge_png));
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.data(), json({{"error", "too_large"}, {"message", "the signature is larger than 1 MB"}}));
  EXPECT_EQ(open(token).status, 200);
}

TEST_F(CustomerTest, RefusesAPictureThatIsNotAWholePngOfASignaturesSize) {
  const auto created = create();
  const std::string token = token_of(created), id = created["id"];
  const std::string not_png = "signaturePng is not a PNG picture";
  const std::string too_big = "signaturePng is larger than 4096 pixels a side or 4194304 pixels in all";
  // In order: no PNG at all, the 8-byte PNG signature followed by words, a file cut 20 bytes
  // short, a wrong last byte, and bytes after the end; then the sizes. 100000 x 100000 breaks both
  // limits, while 2048 x 2049 is 4,196,352 pixels, just over 4,194,304, with each side well under
  // 4096.
  const std::pair<std::string, std::string> cases[] = {
      {"GIF89a not a png", not_png},
      {kPng.substr(0, 8) + "IHDR and then words", not_png},
      {kPng.substr(0, kPng.size() - 20), not_png},
      {with_flipped_byte(kPng, kPng.size() - 1), not_png},
      {kPng + "trailing", not_png},
      {with_claimed_size(kPng, 100000, 100000), too_big},
      {png_picture(2048, 2049), too_big},
  };
  for (const auto& [png, message] : cases) {
    const auto reply = sign(token, signing("王小明", payload()["terms"], png));
    EXPECT_EQ(reply.status, 400) << message;
    EXPECT_EQ(reply.data(), json({{"error", "invalid_signature"}, {"message", message}}));
  }
  EXPECT_EQ(status_of(id), "pending");
  EXPECT_EQ(sign(token, signing()).status, 200);  // the link is still open to a real signature
}

// Calls customer_page() directly, with no service running, so totals the API would refuse can be
// shown too.
TEST(CustomerPage, ShowsEveryAmountUpToTheLimitToTheDollar) {
  // Half a dollar rounds up (1234.5 gives 1,235), and -0.4 must print as 0 without a minus. 1e19
  // is above the largest signed 64-bit integer, about 9.22e18, so the formatting cannot go through
  // one.
  const std::pair<double, std::string> cases[] = {
      {4410, "NT$ 4,410"},
      {999'999'999'999, "NT$ 999,999,999,999"},
      {1e12, "NT$ 1,000,000,000,000"},
      {-1e12, "NT$ -1,000,000,000,000"},
      {1234.5, "NT$ 1,235"},
      {-0.4, "NT$ 0"},
      {1e19, "NT$ 10,000,000,000,000,000,000"},  // refused now, but a request stored before may hold it
  };
  for (const auto& [total, shown] : cases) {
    auto quote = payload();
    quote["quote"]["total"] = total;
    const auto page = customer_page(RequestState{"id", "pending", quote.dump(), std::nullopt});
    EXPECT_TRUE(contains(page.html, "<dt>總計</dt><dd>" + shown + "</dd>")) << shown;
  }
}

TEST_F(CustomerTest, ClosedAndUnknownLinksHaveTheirOwnPagesAndAcceptNothing) {
  const auto revoked = create();
  ASSERT_EQ(call("DELETE", "/v1/requests/" + std::string(revoked["id"])).status, 200);
  const auto expiring = create();
  // Exactly 14 days after creation a link is already expired. The revoked request has reached that
  // age too, yet it still answers as revoked, so revocation takes precedence.
  now_ = kT0 + 14 * kDayMs;
  struct Case {
    std::string token;
    int status;
    std::string heading;
  };
  const Case cases[] = {
      {token_of(revoked), 410, "連結已撤銷"},
      {token_of(expiring), 410, "連結已過期"},
      {"no-such-token-at-all", 404, "找不到簽署連結"},
  };
  for (const auto& c : cases) {
    const auto page = open(c.token);
    EXPECT_EQ(page.status, c.status) << c.heading;
    EXPECT_TRUE(contains(page.body, "<h2>" + c.heading + "</h2>")) << page.body;
    EXPECT_FALSE(contains(page.body, "<form")) << c.heading;
    EXPECT_NE(sign(c.token, signing()).status, 200) << c.heading;
  }
  EXPECT_EQ(sign(token_of(revoked), signing()).data()["status"], "revoked");
  EXPECT_EQ(sign(token_of(expiring), signing()).data()["status"], "expired");
}

TEST_F(CustomerTest, ALinkClosedBySigningInPersonSaysSoAndAcceptsNoSignature) {
  const auto created = create();
  const std::string token = token_of(created), id = created["id"];
  // 01:30 on the 29th in Taiwan, still the 28th by UTC.
  const auto closed =
      call("POST", "/v1/requests/" + id + "/signed-in-person", json{{"signedAt", "2026-05-28T17:30:00.000Z"}}.dump());
  // The reported time lies before the link's creation at 20:26:40Z, and the service accepts it all
  // the same.
  ASSERT_EQ(closed.status, 200) << closed.body;

  const auto page = open(token);
  // Unlike a revoked or expired link, which answers 410, this one answers 200 and still shows the
  // quote.
  EXPECT_EQ(page.status, 200);
  for (const std::string part : {"<h2>報價已當面簽署</h2>", "這份報價已於 2026/05/29 當面簽署完成",
                                 "請與沃莎設計聯絡（02-1234-5678）", "報價單 Q-0001", "NT$ 4,410"})
    EXPECT_TRUE(contains(page.body, part)) << part;
  EXPECT_FALSE(contains(page.body, "<form"));
  EXPECT_FALSE(contains(page.body, "sign.js"));

  const auto refused = sign(token, signing());
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.data(), json({{"error", "not_pending"}, {"status", "replaced"}}));
  EXPECT_EQ(status_of(id), "replaced");
}

TEST_F(CustomerTest, ServesItsOwnStylesheetAndScript) {
  for (const auto& [path, type] : {std::pair{"/assets/sign.css", "text/css; charset=utf-8"},
                                   std::pair{"/assets/sign.js", "text/javascript; charset=utf-8"}}) {
    const auto reply = call("GET", path, {}, {});
    EXPECT_EQ(reply.status, 200) << path;
    EXPECT_EQ(reply.header("content-type"), type);
    // The served text must equal what page_asset() holds; the size check catches an asset that
    // matches but is empty or cut to a stub.
    EXPECT_EQ(reply.body, page_asset(path)->body);
    EXPECT_GT(reply.body.size(), 1000u);
  }
  EXPECT_EQ(call("GET", "/assets/other.js", {}, {}).status, 404);
}

TEST_F(CustomerTest, AKeyThatCallsTooOftenIsToldToWait) {
  const std::string id = create()["id"];  // one of the burst of 20
  // The clock stands at kT0, so no calls are earned back: the create above and these 19 use up the
  // 20, and the next one is refused.
  for (int i = 1; i < 20; ++i) ASSERT_EQ(call("GET", "/v1/requests/" + id).status, 200) << i;
  const auto refused = call("GET", "/v1/requests/" + id);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.data()["error"], "rate_limited");
  EXPECT_EQ(refused.header("retry-after"), "1");
  EXPECT_EQ(call("POST", "/v1/requests", payload().dump(), kOtherKey).status, 201);  // others are not held up
  now_ = kT0 + 1000;  // ten more a second later
  // One second earns ten calls, not a fresh burst of 20, so the eleventh is refused again.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(call("GET", "/v1/requests/" + id).status, 200) << i;
  EXPECT_EQ(call("GET", "/v1/requests/" + id).status, 429);
}

}  // namespace
