/*
 * Starts the client: graphics, shared handles and the label object, then the splash window, whose
 * buttons drive the login. When the login hands over the settings, the update terms are worked out
 * and the version gate opens either the main window or the updater window through the two private
 * methods. The destructor frees the windows before the members they read.
 */
#include "startup/client_program.h"

#include <QCoreApplication>
#include <QPushButton>
#include <utility>

#include "richlabel/shared_handles.h"
#include "richlabel/stream_image.h"
#include "startup/site_settings.h"
#include "startup/version_gate.h"

namespace qimubox {

ClientOptions defaultClientOptions() {
  ClientOptions options;
  // Ending the event loop lets main return, and the ClientProgram's destructor then runs the exit
  // routine.
  options.endProgram = [](int code) { QCoreApplication::exit(code); };
  options.mainWindow = defaultMainWindowHooks({}, {});
  return options;
}

ClientProgram::ClientProgram(ClientOptions options) : options_(std::move(options)) {
  // These come before any label or window is made.
  StartGraphics();
  CreateSharedHandles();
  state_.announcementLabel = std::make_unique<RichTextLabel>();

  splash_ = std::make_unique<SplashForm>();
  login_ = std::make_unique<LoginSequence>(
      *splash_, state_, options_.database,
      [this] {
        // Kept in a member so that a later openUpdaterWindow, from the gate or from the main
        // window, uses the terms judged here.
        updateTerms_ = packageTermsOf(publishedUpdateOf(state_.settings), options_.updatePublicKey);
        runVersionGate(state_, updateTerms_.trust, {[this] { openMainWindow(); }, [this] { openUpdaterWindow(); }},
                       *splash_);
      },
      options_.endProgram);
  QObject::connect(&splash_->loginButton(), &QPushButton::clicked, login_.get(), [this] { login_->login(); });
  QObject::connect(&splash_->closeButton(), &QPushButton::clicked, splash_.get(), [this] {
    splash_->close();
    // A login under way is given up at once.
    state_.catalog.close();
    options_.endProgram(0);
  });
  QObject::connect(&splash_->minimizeButton(), &QPushButton::clicked, splash_.get(),
                   [this] { splash_->showMinimized(); });
  splash_->show();
}

ClientProgram::~ClientProgram() {
  // The windows paint through the label object and read the state: they go
  // first (the member order ensures it), the label object and texts after.
  updaterWindow_.reset();
  // The updater window goes first, since it may have the splash window as its parent.
  mainWindow_.reset();
  login_.reset();
  splash_.reset();
}

void ClientProgram::openMainWindow() {
  // A copy, so the stored options keep their own hooks each time the window is opened.
  MainWindowHooks hooks = options_.mainWindow;
  hooks.openUpdater = [this] { openUpdaterWindow(); };
  hooks.exitProgram = options_.endProgram;
  mainWindow_ = std::make_unique<MainWindow>(state_, std::move(hooks));
  mainWindow_->show();
}

void ClientProgram::openUpdaterWindow() {
  const SiteSettings& settings = state_.settings;
  // Replacing the pointer deletes any updater window that is already open.
  updaterWindow_.reset(qimubox::openUpdaterWindow(settings.updateFileName, settings.updateAddress, settings.updateLog,
                                                  updateTerms_, splash_.get()));
  updaterWindow_->setExitAction([this] { options_.endProgram(0); });
}

}  // namespace qimubox
