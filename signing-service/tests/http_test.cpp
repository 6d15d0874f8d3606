// The shop's API over real HTTP.
#include "http_fixture.hpp"

using namespace signing_test;

namespace {

TEST_F(HttpTest, CreatesAndQueriesAPendingRequest) {
  const auto created = create();
  const std::string id = created["id"], url = created["url"];
  // kT0 plus the 14 days a link lives: 28 May becomes 11 June at the same time of day.
  EXPECT_EQ(created["expiresAt"], "2026-06-11T20:26:40.000Z");
  // rfind from position 0 can match only at the start, so this is a prefix test. The configured
  // address already ends in a slash, and no second one may follow it.
  EXPECT_EQ(url.rfind("https://sign.example.com/s/", 0), 0u) << url;
  // The id is the shop's handle and the token the customer's; were they equal, knowing one would
  // give away the other. At 6 bits a character, 22 characters have room for 16 random bytes.
  EXPECT_NE(token_of(created), id);
  EXPECT_GE(token_of(created).size(), 22u);

  const auto reply = call("GET", "/v1/requests/" + id);
  EXPECT_EQ(reply.status, 200);
  // The whole object is compared, so a pending answer that gained a field, such as the payload,
  // would fail.
  EXPECT_EQ(reply.data(), json({{"status", "pending"}}));
  EXPECT_EQ(reply.header("content-type"), "application/json; charset=utf-8");
}

TEST_F(HttpTest, ASignedRequestAnswersWithTheSignatureAndCannotBeRevoked) {
  const auto created = create();
  const std::string id = created["id"];
  {
    // A second Store on the same directory signs while the service is running, with a signing time
    // 1.5 seconds after kT0 that the reply must show. Store::sign() takes the one statement
    // although the quote has three; a signing over HTTP would be refused for that, so this
    // shortcut goes past the check.
    Store customer_side(dir_);
    ASSERT_EQ(customer_side.sign(token_of(created), {kPng, "王小姐", kT0 + 1500, {"條款一"}}, kT0), SignResult::stored);
  }
  const auto reply = call("GET", "/v1/requests/" + id);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.data(), json({{"status", "signed"},
                                {"signature",
                                 {{"imageDataUrl", "data:image/png;base64," + base64(kPng)},
                                  {"signerName", "王小姐"},
                                  {"signedAt", "2026-05-28T20:26:41.500Z"},
                                  {"acceptedTerms", {"條款一"}}}}}));
  const auto revoke = call("DELETE", "/v1/requests/" + id);
  EXPECT_EQ(revoke.status, 409);
  EXPECT_EQ(revoke.data()["error"], "already_signed");
}

TEST_F(HttpTest, RevokingAndExpiryChangeTheStatusAndTheSweepRemovesTheRequest) {
  const std::string revoked = create()["id"];
  EXPECT_EQ(call("DELETE", "/v1/requests/" + revoked).status, 200);
  EXPECT_EQ(call("GET", "/v1/requests/" + revoked).data()["status"], "revoked");

  const std::string expiring = create()["id"];
  // Both limits are inclusive: at exactly 14 days the link is expired, and at exactly 90 days the
  // request is gone. The test moves only the clock and calls no sweep, so the service has to do
  // that by itself.
  now_ = kT0 + 14 * kDayMs;
  EXPECT_EQ(call("GET", "/v1/requests/" + expiring).data()["status"], "expired");
  now_ = kT0 + 90 * kDayMs;
  const auto gone = call("GET", "/v1/requests/" + expiring);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(gone.data()["error"], "not_found");
}

TEST_F(HttpTest, RequestsAreVisibleOnlyToTheKeyThatMadeThem) {
  const std::string id = create()["id"];
  // Another key gets the same 404 as an id that does not exist, so it cannot learn that the
  // request is there.
  for (const auto& method : {"GET", "DELETE"}) {
    const auto reply = call(method, "/v1/requests/" + id, {}, kOtherKey);
    EXPECT_EQ(reply.status, 404) << method;
    EXPECT_EQ(reply.data()["error"], "not_found");
  }
  EXPECT_EQ(call("GET", "/v1/requests/" + id).data()["status"], "pending");
}

TEST_F(HttpTest, KeysThatAreMissingOrNotAdmittedAreUnauthorized) {
  const std::string id = create()["id"];
  const std::pair<std::string, std::string> operations[] = {{"POST", "/v1/requests"},
                                                            {"GET", "/v1/requests/" + id},
                                                            {"DELETE", "/v1/requests/" + id},
                                                            {"POST", "/v1/requests/" + id + "/signed-in-person"}};
  for (const std::string key : {"", "never-admitted-key-0123456789"}) {
    for (const auto& [method, path] : operations) {
      // Every operation gets the create payload, which has no signedAt and so would be a 400 for
      // signed-in-person; the 401 shows that the key is checked before the body.
      const auto reply = call(method, path, payload().dump(), key);
      EXPECT_EQ(reply.status, 401) << method << " key=" << key;
      EXPECT_EQ(reply.data()["error"], "unauthorized");
    }
  }
  // call() can only write a Bearer header, so this request is spelled out: an admitted key under
  // another scheme is still refused.
  const auto basic =
      exchange(port_, "GET /v1/requests/" + id + " HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + kKey + "\r\n", {});
  EXPECT_EQ(basic.status, 401);
}

TEST_F(HttpTest, UnknownIdsAndPathsAreNotFound) {
  for (const auto& path : {"/v1/requests/nope", "/v1/requests/a/b", "/v2/requests", "/"}) {
    const auto reply = call("GET", path);
    EXPECT_EQ(reply.status, 404) << path;
    EXPECT_EQ(reply.data()["error"], "not_found") << path;
  }
  EXPECT_EQ(call("DELETE", "/v1/requests/nope").data()["error"], "not_found");
}

TEST_F(HttpTest, RefusesBodiesThatAreNotThePayloadAndStoresNothing) {
  auto wrong_total = payload();
  wrong_total["quote"]["total"] = "4410";
  auto no_terms = payload();
  no_terms.erase("terms");
  auto bad_item = payload();
  bad_item["quote"]["items"][0].erase("unitPrice");
  auto huge_total = payload();
  // 10^19 fits an unsigned 64-bit integer but no signed one, and json holds it as unsigned, while
  // the 1e19 below is a double. Both kinds must meet the limit.
  huge_total["quote"]["total"] = 10'000'000'000'000'000'000u;
  auto huge_line = payload();
  huge_line["quote"]["items"][0]["lineTotal"] = 1e19;
  // Messages name the field by its path, with items[] in place of the line's position. A total
  // given as text is refused, not converted.
  const std::pair<std::string, std::string> cases[] = {
      {"not json at all", "body is not JSON"},
      {"[1,2]", "body must be a JSON object"},
      {wrong_total.dump(), "missing or wrong field: quote.total"},
      {no_terms.dump(), "missing or wrong field: terms"},
      {bad_item.dump(), "missing or wrong field: quote.items[].unitPrice"},
      {huge_total.dump(), "missing or wrong field: quote.total"},
      {huge_line.dump(), "missing or wrong field: quote.items[].lineTotal"},
  };
  for (const auto& [body, message] : cases) {
    const auto reply = call("POST", "/v1/requests", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.data(), json({{"error", "invalid_request"}, {"message", message}}));
  }
  // sweep() returns how many requests it deleted, and a year later any stored one is past its 90
  // days, so the count shows how many there were.
  Store check(dir_);
  EXPECT_EQ(check.sweep(kT0 + 365 * kDayMs), 0);  // nothing was ever stored
}

// Amounts a quote can hold print to the dollar; anything past NT$ one trillion is a mistake.
TEST(Payload, AmountsAndQuantitiesAreWithinOneTrillionAndTheTaxRateWithinAHundredPercent) {
  struct Case {
    const char* field;
    json value;
    std::string problem;  // empty: accepted
  };
  // The limits are inclusive: 10^12 passes and 10^12 + 1 does not, on both sides of zero and for
  // integers as well as doubles. The tax rate runs from 0 to 10000 basis points and may have a
  // fraction.
  const Case cases[] = {
      {"total", 1e12, ""},
      {"total", -1e12, ""},
      {"total", 999'999'999'999, ""},
      {"total", 1'000'000'000'001, "quote.total"},
      {"total", -1'000'000'000'001, "quote.total"},
      {"total", 10'000'000'000'000'000'000u, "quote.total"},
      {"total", 1.5e308, "quote.total"},
      {"subtotal", 1e12 + 1, "quote.subtotal"},
      {"taxAmount", -2e12, "quote.taxAmount"},
      {"discount", 1e19, "quote.discount"},
      {"taxRateBasisPoints", 0, ""},
      {"taxRateBasisPoints", 10000, ""},
      {"taxRateBasisPoints", 500.5, ""},
      {"taxRateBasisPoints", -1, "quote.taxRateBasisPoints"},
      {"taxRateBasisPoints", 10001, "quote.taxRateBasisPoints"},
      {"items.quantity", 2.5, ""},
      {"items.quantity", -1e12, ""},
      {"items.quantity", 1e13, "quote.items[].quantity"},
      {"items.unitPrice", 1e12, ""},
      {"items.unitPrice", -1e12 - 1, "quote.items[].unitPrice"},
      {"items.lineTotal", 10'000'000'000'000'000'000u, "quote.items[].lineTotal"},
  };
  for (const auto& c : cases) {
    auto body = payload();
    const std::string field = c.field;
    // "items." is 6 characters, so items.quantity sets quantity on the first item; the other
    // fields sit directly on the quote.
    if (field.starts_with("items."))
      body["quote"]["items"][0][field.substr(6)] = c.value;
    else
      body["quote"][field] = c.value;
    EXPECT_EQ(payload_problem(body.dump()), c.problem) << c.field << " = " << c.value.dump();
  }
  // A number past what a double holds is no JSON number the service can read at all.
  std::string overflow = payload().dump();
  // The text is edited because a double ends near 1.8e308 and cannot hold 1e400. The 12 characters
  // replaced are "total":4410 with its quotes, which dump() writes without a space; the leading
  // quote keeps subtotal from matching.
  overflow.replace(overflow.find("\"total\":4410"), 12, "\"total\":1e400");
  EXPECT_EQ(payload_problem(overflow), "body is not JSON");
}

TEST_F(HttpTest, RefusesAnOversizedBodyWithoutStoringIt) {
  auto big = payload();
  // The notes alone fill the limit, so the whole body is over it.
  big["quote"]["notes"] = std::string(kMaxRequestBody, 'x');
  // Announced by its length, or only found out while the chunks arrive.
  for (const std::string framing : {"", "Transfer-Encoding: chunked\r\n"}) {
    // exchange() sees the Transfer-Encoding line in the head and then sends no Content-Length. The
    // refusal needs the CORS header as well, or a browser would keep the 413 from the page that
    // sent the body.
    const auto reply = call("POST", "/v1/requests", big.dump(), kKey, framing + "Origin: app://localhost\r\n");
    EXPECT_EQ(reply.status, 413) << framing;
    EXPECT_EQ(reply.data()["error"], "too_large");
    EXPECT_EQ(reply.header("access-control-allow-origin"), "app://localhost");
  }
  auto fits = payload();
  fits["quote"]["notes"] = std::string(kMaxRequestBody - 1024, 'x');
  const auto chunked = call("POST", "/v1/requests", fits.dump(), kKey, "Transfer-Encoding: chunked\r\n");
  EXPECT_EQ(chunked.status, 201) << chunked.body;
  Store check(dir_);
  EXPECT_EQ(check.sweep(kT0 + 365 * kDayMs), 1);  // only the one that fitted
}

TEST_F(HttpTest, AnswersCrossOriginRequestsOnlyFromTheProgramsOwnPages) {
  for (const std::string origin :
       {"app://localhost", "http://127.0.0.1:5173", "http://localhost:4173", "http://localhost"}) {
    // Browsers send a preflight without the key, so it must be answered without one; the key
    // argument is empty here.
    const auto preflight = call("OPTIONS", "/v1/requests", {}, {},
                                "Origin: " + origin +
                                    "\r\nAccess-Control-Request-Method: POST\r\n"
                                    "Access-Control-Request-Headers: authorization, content-type\r\n");
    EXPECT_EQ(preflight.status, 204) << origin;
    EXPECT_EQ(preflight.header("access-control-allow-origin"), origin);
    EXPECT_EQ(preflight.header("access-control-allow-headers"), "authorization, content-type");
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, DELETE");
    const auto created = call("POST", "/v1/requests", payload().dump(), kKey, "Origin: " + origin + "\r\n");
    EXPECT_EQ(created.status, 201);
    EXPECT_EQ(created.header("access-control-allow-origin"), origin);
  }
  // Near misses of the admitted origins, such as a longer host with the same beginning or a port
  // that is not a number. Comparing only the start of the text would let them in. Browsers send
  // null for pages with no origin they can name.
  for (const std::string origin : {"https://evil.example", "http://127.0.0.1.evil.example", "http://localhost:80x",
                                   "app://localhost.evil", "null"}) {
    const auto preflight = call("OPTIONS", "/v1/requests", {}, {}, "Origin: " + origin + "\r\n");
    EXPECT_EQ(preflight.headers.count("access-control-allow-origin"), 0u) << origin;
    EXPECT_EQ(preflight.headers.count("access-control-allow-headers"), 0u) << origin;
  }
}

std::string in_person_path(const std::string& id) { return "/v1/requests/" + id + "/signed-in-person"; }
const std::string kInPerson = json{{"signedAt", "2026-05-29T02:00:00.000Z"}}.dump();

TEST_F(HttpTest, SigningInPersonClosesAnOpenLinkOfTheSameKeyWhateverItsState) {
  const std::string expired = create()["id"];
  // The order matters: the first request, made at kT0, is now past its 14 days but not past the 90
  // after which it would be deleted. The other two are made after the clock moves, so their links
  // have not run out.
  now_ = kT0 + 20 * kDayMs;
  ASSERT_EQ(call("GET", "/v1/requests/" + expired).data()["status"], "expired");
  const std::string pending = create()["id"];
  const std::string revoked = create()["id"];
  ASSERT_EQ(call("DELETE", "/v1/requests/" + revoked).status, 200);

  // Another shop's key and an id nobody issued are told the same: there is no such request.
  for (const auto& [id, key] : {std::pair{pending, kOtherKey}, std::pair{std::string("nope"), kKey}}) {
    const auto reply = call("POST", in_person_path(id), kInPerson, key);
    EXPECT_EQ(reply.status, 404) << id;
    EXPECT_EQ(reply.data(), json({{"error", "not_found"}}));
  }
  EXPECT_EQ(call("GET", "/v1/requests/" + pending).data(), json({{"status", "pending"}}));

  for (const auto& id : {pending, revoked, expired}) {
    const auto reply = call("POST", in_person_path(id), kInPerson);
    EXPECT_EQ(reply.status, 200) << reply.body;
    // The answer gives the status only, not the reported date, and so does the query after it.
    EXPECT_EQ(reply.data(), json({{"status", "replaced"}}));
    EXPECT_EQ(call("GET", "/v1/requests/" + id).data(), json({{"status", "replaced"}})) << id;
  }
  EXPECT_EQ(call("POST", in_person_path(pending), kInPerson).status, 200);  // told twice: no harm
  // The path exists, so a method it does not take gets 405 and not 404.
  EXPECT_EQ(call("GET", in_person_path(pending)).status, 405);
}

TEST_F(HttpTest, SigningInPersonIsRefusedOnceTheCustomerSignedOnline) {
  const auto created = create();
  const std::string id = created["id"];
  {
    Store customer_side(dir_);
    ASSERT_EQ(customer_side.sign(token_of(created), {kPng, "王小姐", kT0 + 1500, {"條款一"}}, kT0), SignResult::stored);
  }
  const auto reply = call("POST", in_person_path(id), kInPerson);
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.data(), json({{"error", "already_signed"}}));
  // The refused report must leave the stored signature as it was.
  const auto held = call("GET", "/v1/requests/" + id).data();
  EXPECT_EQ(held["status"], "signed");
  EXPECT_EQ(held["signature"]["signerName"], "王小姐");
}

TEST_F(HttpTest, SigningInPersonNeedsTheTimeOfSigning) {
  const std::string id = create()["id"];
  const std::string wrong = "missing or wrong field: signedAt";
  // Text that is not JSON is told "body must be a JSON object" here, where creating a request says
  // "body is not JSON". Milliseconds as a number are refused, and so is 30 February, a date that
  // does not exist.
  const std::pair<std::string, std::string> cases[] = {
      {"not json", "body must be a JSON object"},        {"{}", wrong},
      {R"({"signedAt":1780000000000})", wrong},          {R"({"signedAt":"yesterday"})", wrong},
      {R"({"signedAt":"2026-02-30T10:00:00Z"})", wrong},
  };
  for (const auto& [body, message] : cases) {
    const auto reply = call("POST", in_person_path(id), body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.data(), json({{"error", "invalid_request"}, {"message", message}})) << body;
  }
  EXPECT_EQ(call("GET", "/v1/requests/" + id).data()["status"], "pending");
}

TEST(IsoTime, ReadsTheTimesThePageWritesAndNothingLoose) {
  // The offset is taken off to reach UTC: 04:26:40+08:00 is 20:26:40 the day before, and
  // 19:56:40-00:30 is half an hour later. Digits past the milliseconds are dropped, so .123456
  // gives 123. The refused ones break the form, for example with no zone, or name a date or hour
  // that does not exist, such as 29 February 2026. A number parser that takes a sign would read
  // +026 as a year.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"2026-05-28T20:26:40.000Z", kT0},
      {"2026-05-28T20:26:40Z", kT0},
      {"2026-05-28T20:26:40.5Z", kT0 + 500},
      {"2026-05-28T20:26:40.123456Z", kT0 + 123},
      {"2026-05-29T04:26:40+08:00", kT0},
      {"2026-05-28T19:56:40-00:30", kT0},
      {"2026-05-28 20:26:40Z", std::nullopt},
      {"2026-05-28T20:26:40", std::nullopt},
      {"2026-05-28T20:26:40.Z", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-02-29T00:00:00Z", std::nullopt},
      {"2026-05-28T24:00:00Z", std::nullopt},
      {"2026-05-28T20:26:40+0800", std::nullopt},
      {"+026-05-28T20:26:40Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, ms] : cases) EXPECT_EQ(parse_iso_time(text), ms) << text;
}

class OpenEnrolmentTest : public HttpTest {
 protected:
  // Takes the place of the base SetUp, so the service is started once, with enrolment open.
  void SetUp() override { start(true); }
};

TEST_F(OpenEnrolmentTest, AdmitsANewKeyOnFirstUseButNotAnImplausibleOne) {
  const std::string fresh = "a-fresh-key-made-by-the-settings-page";
  // start() did not admit this key; the 201 that create() expects shows that its first use did.
  const std::string id = create(fresh)["id"];
  EXPECT_EQ(call("GET", "/v1/requests/" + id, {}, fresh).data()["status"], "pending");
  EXPECT_EQ(call("GET", "/v1/requests/" + id).status, 404);  // still per key
  // Open enrolment still turns away a key of five characters, with the same 401 as an unknown key
  // gets when enrolment is closed.
  EXPECT_EQ(call("POST", "/v1/requests", payload().dump(), "short").status, 401);
  Store check(dir_);
  // Looked up through a second Store, which shows that the key was written to the file and not
  // just held by the running service.
  EXPECT_TRUE(check.has_key(hash_key(fresh)));
}

}  // namespace
