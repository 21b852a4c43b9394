/*
 * Chooses between an update framework and the product's web page. The choice falls in start(): a
 * controller is held only when the key is valid and the factory returned one, and the later calls
 * branch on whether it is there. The preference goes to the settings store either way. The store
 * and the workspace are held by reference and must outlive the updater.
 */
#include "Settings/AppUpdater.hpp"

#include "Foundation/Base64.hpp"
#include "Remote/ControlKeys.hpp"

#include <QString>
#include <QUrl>

namespace quillabode {

AppUpdater::AppUpdater(std::optional<Json> info, SettingsStore& defaults, Workspace& workspace,
                       FrameworkFactory factory, std::optional<std::string> origin)
    : info_(std::move(info)), defaults_(defaults), workspace_(workspace), factory_(std::move(factory)),
      origin_(origin ? std::move(*origin) : ControlKeys::productWebOrigin()) {}

bool AppUpdater::isValidPublicKey(const Json* entry) {
    if (entry == nullptr || !entry->is_string()) return false;
    const auto key = Base64::decode(entry->get_ref<const std::string&>());
    // The decoded size is tested because the text's length does not tell enough: 31 and 32 bytes
    // both encode to 44 characters with padding.
    return key && key->size() == 32;
}

bool AppUpdater::canCheckAutomatically() const {
    const Json* entry = nullptr;
    if (info_ && info_->is_object()) {
        const auto found = info_->find(publicKeyEntry);
        if (found != info_->end()) entry = &*found;
    }
    return isValidPublicKey(entry) && factory_;
}

void AppUpdater::start() {
    if (!canCheckAutomatically()) return;
    auto controller = factory_();
    if (!controller) return;
    controller_ = std::move(controller);
    controller_->startUpdater();
}

bool AppUpdater::automaticChecks() const {
    // A running framework's own setting wins over the stored one.
    if (controller_) return controller_->automaticallyChecksForUpdates();
    return defaults_.boolean(automaticChecksKey).value_or(true);
}

void AppUpdater::setAutomaticChecks(bool value) {
    // Stored also without a framework, so the choice survives for the next start.
    defaults_.setBool(automaticChecksKey, value);
    if (controller_) controller_->setAutomaticallyChecksForUpdates(value);
    // Runs last, so a listener that calls automaticChecks() does so after both the store and the
    // framework were told.
    if (onChange) onChange();
}

void AppUpdater::checkForUpdates(std::function<void(CheckResult)> done) {
    if (controller_) {
        controller_->checkForUpdates();
        if (done) done(CheckResult::checking);
        return;
    }
    if (!namesRealService(origin_)) {
        if (done) done(CheckResult::noPage);
        return;
    }
    // The callback moves into the answer handler, which does not hold the updater, so a late
    // answer does not need it alive.
    workspace_.openURL(ControlKeys::appending(origin_, ""), [done = std::move(done)](bool opened) {
        if (done) done(opened ? CheckResult::pageOpened : CheckResult::noBrowser);
    });
}

std::optional<std::string> AppUpdater::failureText(CheckResult result) {
    switch (result) {
    case CheckResult::checking:
    case CheckResult::pageOpened: return std::nullopt;
    case CheckResult::noPage: return "This build has no update page to open.";
    case CheckResult::noBrowser: return "No web browser could open the update page.";
    }
    return std::nullopt;
}

bool AppUpdater::namesRealService(const std::string& address) {
    const QString host = QUrl(QString::fromStdString(address)).host().toLower();
    // The leading dot matters: "shop.invalid" is refused, while "notinvalid" passes. An address
    // without a scheme has no host and is refused too.
    return !host.isEmpty() && host != QLatin1String("invalid") && !host.endsWith(QLatin1String(".invalid"));
}

} // namespace quillabode
