/*
 * Keeps one configuration in force and replaces it only with a fetched document that verifies, may
 * replace the current one and has been written to the cache file. The constructor starts from the
 * cache, start fetches at once and schedules the polls, and a fetch reports to finish, which
 * either replaces cache and configuration together or leaves both. A generation id ties an answer
 * to the state that asked for it. Stopping is final: start and fetch do nothing afterwards.
 */
#include "Remote/FetchingControlSystem.hpp"

#include "Foundation/AtomicFile.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/Logger.hpp"
#include "Remote/ControlError.hpp"
#include "Remote/ControlKeys.hpp"

namespace quillabode {

std::string FetchingControlSystem::decodeKey(const std::string& base64) { return Base64::decode(base64).value_or(""); }

FetchingControlSystem::FetchingControlSystem(Environment environment)
    : env_(std::move(environment)), config_(RemoteConfig::fallback()), generation_(UUID::random()), lifetime_(this) {
    cache_ = RemoteConfigCache::load(env_.cacheFile, env_.configKey);
    if (cache_) {
        try {
            // When this throws, the fallback set in the initializer list stays in force.
            config_ = cache_->verified(env_.configKey);
        } catch (const ControlFailure&) {
        }
    }
}

FetchingControlSystem::~FetchingControlSystem() = default;

void FetchingControlSystem::start() {
    if (stopped_) return;
    if (!fetching_) fetch(true);
    polling_ = env_.scheduler.every(env_.pollInterval, lifetime_.weakly([](FetchingControlSystem& self) {
        if (!self.fetching_) self.fetch(false);
    }));
}

void FetchingControlSystem::stop() {
    stopped_ = true;
    // A fetch still under way finds another generation and applies nothing.
    generation_ = UUID::random();
    fetching_ = false;
    polling_.cancel();
}

void FetchingControlSystem::fetch(bool forceConfig) {
    if (stopped_ || fetching_) return;
    const Date now = env_.clock.now();
    // A poll passes false and sends nothing while the cache is fresh; the first fetch passes true
    // and skips this test.
    if (!forceConfig && cache_ && !cache_->needsRefresh(now)) return;
    fetching_ = true;
    const UUID generation = generation_;
    const std::string url = env_.configURL ? env_.configURL() : std::string();
    ControlClient client(env_.send, env_.configKey, env_.requestTimeout);
    client.fetchConfig(
        url, now, lifetime_.weakly([generation, url](FetchingControlSystem& self, ControlClient::Outcome& outcome) {
            self.finish(generation, url, std::move(outcome));
        }));
}

void FetchingControlSystem::finish(const UUID& generation, const std::string& url, ControlClient::Outcome outcome) {
    // Checked before any member is touched, so a late answer cannot clear the fetching flag or
    // change the configuration.
    if (generation != generation_) return;
    fetching_ = false;
    if (!outcome.cache) {
        // A build that names no web service is meant to run without one: that is said once, not as a failure.
        if (!ControlKeys::namesAService(url)) {
            if (!saidNoService_)
                Log::info("This build has no configuration service; the characters use their defaults.");
            saidNoService_ = true;
            return;
        }
        Log::info("Configuration not updated: " + outcome.failure);
        return;
    }
    // Decoded into a local, so a failure further down leaves the configuration in force untouched.
    RemoteConfig fetched;
    try {
        fetched = outcome.cache->verified(env_.configKey);
    } catch (const ControlFailure& failure) {
        Log::info(std::string("Configuration not updated: document: ") + failure.what());
        return;
    }
    if (!fetched.mayReplace(config_)) {
        Log::info(std::string("Configuration not updated: ") + describe(ControlError::olderThanCache));
        return;
    }
    try {
        outcome.cache->save(env_.cacheFile);
    } catch (const FileError& error) {
        // A document that cannot be kept is not put in force either.
        Log::info(std::string("Configuration not updated: ") + error.what());
        return;
    }
    cache_ = std::move(outcome.cache);
    config_ = std::move(fetched);
    // Called last, so the listener already reads the new configuration. It also runs for a
    // document with the same issue time and content.
    if (onChange) onChange();
}

} // namespace quillabode
