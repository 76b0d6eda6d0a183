#include <gtest/gtest.h>

#include <atomic>

#include "bridge.h"
#include "test_support.h"

namespace kolvanto::testing {
namespace {

class BridgeTest : public ServiceTest {
 protected:
  BridgeAnswer callJson(const std::string& body) {
    return awaitAnswer([&](AnswerCallback done) { bridge_.callJson(body, std::move(done)); });
  }
  Bridge bridge_{service_};
};

TEST_F(BridgeTest, RunsTheFourCommands) {
  EXPECT_EQ(callJson(R"j({"cmd":"db_load","args":{"db":"sqlite:budget_familial.db"}})j").toJson(),
            R"j({"ok":"sqlite:budget_familial.db"})j");
  EXPECT_EQ(callJson(R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db",
                 "query":"INSERT INTO projects (name, color) VALUES (?, ?)","values":["Famille","#123456"]}})j").toJson(),
            R"j({"ok":[1,1]})j");
  EXPECT_EQ(callJson(R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db",
                 "query":"SELECT id, name, color, archived FROM projects WHERE id = ?","values":[1]}})j").toJson(),
            R"j({"ok":[{"id":1,"name":"Famille","color":"#123456","archived":0}]})j");
  EXPECT_EQ(callJson(R"j({"cmd":"db_close","args":{}})j").toJson(), R"j({"ok":true})j");
}

TEST_F(BridgeTest, DatabaseFailuresTravelAsText) {
  EXPECT_EQ(callJson(R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1","values":[]}})j")
                .toJson(),
            R"j({"err":"database sqlite:budget_familial.db not loaded"})j");
  EXPECT_EQ(callJson(R"j({"cmd":"db_load","args":{"db":"mysql:x"}})j").toJson(),
            R"j({"err":"invalid connection url: mysql:x"})j");
}

struct DecodingCase {
  const char* name;
  const char* body;
  const char* error;
};

class BridgeDecoding : public BridgeTest, public ::testing::WithParamInterface<DecodingCase> {};

TEST_P(BridgeDecoding, AnswersOnceWithText) {
  ASSERT_TRUE(load().ok);
  std::atomic<int> answers{0};
  BridgeAnswer last;
  bridge_.callJson(GetParam().body, [&](BridgeAnswer answer) {
    last = std::move(answer);
    ++answers;
  });
  EXPECT_EQ(count("projects"), 0);  // waits for the worker, so every answer is in
  EXPECT_EQ(answers.load(), 1);
  EXPECT_FALSE(last.ok);
  EXPECT_EQ(last.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BridgeDecoding,
    ::testing::Values(
        DecodingCase{"NotJson", "{\"cmd\":", "invalid bridge call: the body is not valid JSON"},
        DecodingCase{"InvalidUtf8", "{\"cmd\":\"db_load\",\"args\":{\"db\":\"\xFF\"}}",
                     "invalid bridge call: the body is not valid JSON"},
        DecodingCase{"NotAnObject", "[1,2]", "invalid bridge call: expected an object with cmd and args"},
        DecodingCase{"NoCommand", R"j({"args":{}})j", "invalid bridge call: cmd must be a string"},
        DecodingCase{"CommandNotAString", R"j({"cmd":7,"args":{}})j", "invalid bridge call: cmd must be a string"},
        DecodingCase{"ArgsNotAnObject", R"j({"cmd":"db_load","args":"x"})j", "invalid bridge call: args must be an object"},
        DecodingCase{"UnknownCommand", R"j({"cmd":"fs_read","args":{}})j", "unknown command: fs_read"},
        DecodingCase{"LoadWithoutDb", R"j({"cmd":"db_load","args":{}})j", "db_load: argument db must be a string"},
        DecodingCase{"DbNotAString", R"j({"cmd":"db_select","args":{"db":1,"query":"SELECT 1","values":[]}})j",
                     "db_select: argument db must be a string"},
        DecodingCase{"QueryNotAString",
                     R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":["x"],"values":[]}})j",
                     "db_execute: argument query must be a string"},
        DecodingCase{"ValuesNotAnArray",
                     R"j({"cmd":"db_execute","args":{"db":"sqlite:budget_familial.db","query":"INSERT INTO projects (name) VALUES (?)","values":"A"}})j",
                     "db_execute: argument values must be an array"},
        DecodingCase{"ValuesMissing",
                     R"j({"cmd":"db_select","args":{"db":"sqlite:budget_familial.db","query":"SELECT 1"}})j",
                     "db_select: argument values must be an array"},
        DecodingCase{"CloseWithNumber", R"j({"cmd":"db_close","args":{"db":5}})j", "db_close: argument db must be a string"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BridgeTest, DecodedCallsKeepRowOrderAndInvalidTextStillTravels) {
  ASSERT_TRUE(load().ok);
  BridgeAnswer answer = awaitAnswer([&](AnswerCallback done) {
    bridge_.call("db_select",
                 {{"db", kConnection}, {"query", "SELECT 1 AS z, CAST(x'ff41' AS TEXT) AS a"}, {"values", nlohmann::json::array()}},
                 std::move(done));
  });
  ASSERT_TRUE(answer.ok) << answer.error;
  EXPECT_EQ(answer.toJson(), "{\"ok\":[{\"z\":1,\"a\":\"\xEF\xBF\xBD" "A\"}]}");
}

}  // namespace
}  // namespace kolvanto::testing
