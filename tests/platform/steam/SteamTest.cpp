#include "steam/Steam.h"

#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TestSupport::ScopedEnvironment;

TEST(SteamInit, FailsOnlyWhenTheEnvironmentAsks)
{
    struct Case
    {
        const char* value;
        bool started;
    };
    const Case cases[] = {{nullptr, true}, {"1", false}, {"0", true}, {"", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        ScopedEnvironment fail("PIMLOX_STEAM_INIT_FAIL", c.value);
        EXPECT_EQ(SteamAPI_Init(), c.started);
    }
}

TEST(SteamLanguage, ComesFromTheChosenLanguageElseTheLocale)
{
    struct Case
    {
        const char* chosen;
        const char* locale;
        const char* word;
    };
    const Case cases[] = {
        {nullptr, "pt_BR.UTF-8", "brazilian"},
        {nullptr, "pt_PT.UTF-8", "portuguese"},
        {nullptr, "C", "english"},
        {nullptr, "POSIX", "english"},
        {nullptr, nullptr, "english"},
        {nullptr, "", "english"},
        {nullptr, "de_DE.UTF-8", "german"},
        {nullptr, "en_GB.UTF-8", "english"},
        {nullptr, "es_MX", "spanish"},
        {nullptr, "fi_FI.UTF-8", "finnish"},
        {nullptr, "fr_CA.UTF-8", "french"},
        {nullptr, "it", "italian"},
        {nullptr, "ja_JP.eucJP", "japanese"},
        {nullptr, "nl_BE@euro", "dutch"},
        {nullptr, "pl_PL", "polish"},
        {nullptr, "ru_RU.KOI8-R", "russian"},
        {nullptr, "sv_SE.UTF-8", "swedish"},
        {nullptr, "tr_TR.UTF-8", "turkish"},
        {nullptr, "zh_CN.UTF-8", "schinese"},
        {nullptr, "zh_TW.UTF-8", "tchinese"},
        {nullptr, "zh_HK", "tchinese"},
        {nullptr, "ko_KR.UTF-8", "english"},
        {nullptr, "de", "german"},
        {nullptr, "ptBR", "english"},
        // A chosen language wins over the locale, as a Steam word or as a locale itself.
        {"german", "fr_FR.UTF-8", "german"},
        {"tchinese", "C", "tchinese"},
        {"brazilian", nullptr, "brazilian"},
        {"it_IT.UTF-8", "de_DE", "italian"},
        {"klingon", "de_DE", "english"},
        {"", "de_DE", "german"},
        {"German", "C", "english"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "PIMLOX_LANGUAGE=" << (c.chosen ? c.chosen : "(unset)")
                                        << " LANG=" << (c.locale ? c.locale : "(unset)"));
        ScopedEnvironment chosen("PIMLOX_LANGUAGE", c.chosen);
        ScopedEnvironment locale("LANG", c.locale);
        EXPECT_STREQ(SteamApps()->GetCurrentGameLanguage(), c.word);
    }
}

TEST(SteamPersona, IsTheChosenNameInUtf8ElseTheLoginName)
{
    {
        ScopedEnvironment persona("PIMLOX_PERSONA", "Ünïcødé Ñame");
        EXPECT_STREQ(SteamFriends()->GetPersonaName(), "Ünïcødé Ñame");
    }
    {
        ScopedEnvironment persona("PIMLOX_PERSONA", "");
        EXPECT_STREQ(SteamFriends()->GetPersonaName(), "");
    }
    ScopedEnvironment persona("PIMLOX_PERSONA", nullptr);
    EXPECT_STRNE(SteamFriends()->GetPersonaName(), "");
}

std::vector<std::string> warnings;

void recordWarning(int severity, const char* text)
{
    warnings.push_back(std::to_string(severity) + ":" + text);
}

TEST(SteamWarnings, GoToTheInstalledHookOnly)
{
    warnings.clear();
    Platform::sendSteamWarning(1, "before");
    SteamClient()->SetWarningMessageHook(recordWarning);
    Platform::sendSteamWarning(1, "a warning");
    Platform::sendSteamWarning(0, "a message");
    SteamClient()->SetWarningMessageHook(nullptr);
    Platform::sendSteamWarning(1, "after");
    EXPECT_EQ(warnings, (std::vector<std::string>{"1:a warning", "0:a message"}));
}

} // namespace
