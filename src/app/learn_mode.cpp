// Learn mode: prompted, labelled recordings and training on all of them.

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "app/app_model.hpp"
#include "app/app_texts.hpp"
#include "app/main_thread.hpp"

namespace clickvane {

namespace {

/// How far one side's count may run ahead before the other side is asked for.
constexpr int64_t balanceMargin = 2;

int64_t countOf(const TrainingCounts& counts, Side side) {
    auto entry = counts.find(side);
    return entry == counts.end() ? 0 : entry->second;
}

/// Every readable session among `files`, in their order; the others are left out.
std::vector<Session> readSessions(const std::vector<std::filesystem::path>& files) {
    std::vector<Session> sessions;
    for (const std::filesystem::path& file : files) {
        try {
            sessions.push_back(Recording::readFound(file));
        } catch (const std::exception&) {
        }
    }
    return sessions;
}

/// What a run ends with: a training, or why the trainer failed.
using TrainingResult = std::variant<ModelTrainer::Training, std::string>;

TrainingResult runTrainer(const Trainer& trainer, const std::vector<std::filesystem::path>& files,
                          double threshold, const ContactTracker::Config& tracker) {
    // Whatever the trainer throws ends the run as a failure; it must never
    // end the program.
    try {
        std::vector<Session> sessions = readSessions(files);
        return trainer(sessions, threshold, tracker);
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (...) {
        return std::string("unknown error");
    }
}

}  // namespace

/// One training run, shared by the model and the run's own thread. The thread
/// is never joined: quitting waits only a little for it, and a cancelled or
/// abandoned run finishes on its own with its result dropped.
struct TrainingRun {
    std::mutex lock;
    std::condition_variable ended;
    bool finished = false;   // the thread will not post anything any more
    bool abandoned = false;  // nobody wants the result
};

AppModel::~AppModel() {
    if (!trainingRun_) return;
    TrainingRun& run = *trainingRun_;
    std::unique_lock guard(run.lock);
    run.ended.wait_for(guard, std::chrono::duration<double>(services_.trainingQuitWait),
                       [&run] { return run.finished; });
    run.abandoned = true;
}

void AppModel::startRecording(std::optional<Side> label) {
    auto now = std::chrono::floor<std::chrono::seconds>(services_.wallTime().instant);
    std::filesystem::path location =
        services_.recordingsDirectory / Recording::fileName(now, label);
    try {
        host_->startRecording(location, Recording::note(label));
    } catch (const std::exception& error) {
        host_->log(std::string(AppTexts::recordingFailed) + error.what());
        return;
    }
    assign(recordingLabel_, label, &AppModel::recordingLabelChanged);
    assign(recordingURL_, std::optional(location), &AppModel::recordingURLChanged);
    setRecordLabel(label);
    updateTap();
}

void AppModel::stopRecording() {
    host_->stopRecording();
    setRecordLabel(std::nullopt);
    assign(recordingLabel_, std::optional<Side>(), &AppModel::recordingLabelChanged);
    assign(recordingURL_, std::optional<std::filesystem::path>(), &AppModel::recordingURLChanged);
    updateTap();
}

void AppModel::setRecordLabel(std::optional<Side> label) {
    EventTapController::Options options = tap().options();
    options.recordLabel = label;
    tap().setOptions(options);
}

void AppModel::setTrainingPrompt(std::optional<Side> prompt) {
    assign(trainingPrompt_, prompt, &AppModel::trainingPromptChanged);
}

void AppModel::startTraining() {
    if (isTraining_) return;
    stopRecording();
    assign(trainingCounts_, TrainingCounts(), &AppModel::trainingCountsChanged);
    assign(lastTrainingClick_, std::optional<TrainingClick>(), &AppModel::lastTrainingClickChanged);
    setTrainingPrompt(services_.randomSide());
    startRecording(trainingPrompt_);
    // With a prompt set the tap leaves clicks as the system decided them, which is what the
    // recording has to capture.
    applySettings();
}

void AppModel::trainingClickRecorded(const ClickRecord& click) {
    // A click stamped before the last prompt change stays in the recording but is not counted.
    if (!trainingPrompt_ || click.label != trainingPrompt_) return;
    Side asked = *trainingPrompt_;
    TrainingCounts counts = trainingCounts_;
    counts[asked] += 1;
    assign(trainingCounts_, std::move(counts), &AppModel::trainingCountsChanged);
    assign(lastTrainingClick_, std::optional(TrainingClick{asked, click.systemSide}),
           &AppModel::lastTrainingClickChanged);

    int64_t left = countOf(trainingCounts_, Side::left);
    int64_t right = countOf(trainingCounts_, Side::right);
    Side next = left > right + balanceMargin   ? Side::right
                : right > left + balanceMargin ? Side::left
                                               : services_.randomSide();
    setTrainingPrompt(next);
    setRecordLabel(next);
    assign(recordingLabel_, std::optional(next), &AppModel::recordingLabelChanged);
}

void AppModel::stopTraining() {
    setTrainingPrompt(std::nullopt);
    stopRecording();
    applySettings();
    train();
}

void AppModel::train() {
    if (isTraining_) return;
    auto run = std::make_shared<TrainingRun>();
    trainingRun_ = run;
    assign(isTraining_, true, &AppModel::isTrainingChanged);
    auto work = [run, self = QPointer<AppModel>(this), trainer = services_.trainer,
                 files = recordings(), threshold = settings_.click.classifier.modelThreshold,
                 tracker = settings_.click.tracker] {
        TrainingResult result = runTrainer(trainer, files, threshold, tracker);
        // Posting under the run's lock: the model cannot finish quitting
        // meanwhile, so the main thread's queue still exists.
        std::lock_guard guard(run->lock);
        if (!run->abandoned) {
            postToMain(self, [run, result = std::move(result)](AppModel& model) {
                if (const auto* training = std::get_if<ModelTrainer::Training>(&result)) {
                    model.finishTraining(run, *training);
                } else {
                    model.failTraining(run, std::get<std::string>(result));
                }
            });
        }
        run->finished = true;
        run->ended.notify_all();
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& error) {
        failTraining(run, error.what());
    }
}

void AppModel::cancelTraining() {
    if (!isTraining_) return;
    {
        std::lock_guard guard(trainingRun_->lock);
        trainingRun_->abandoned = true;
    }
    trainingRun_.reset();
    host_->log(AppTexts::trainingCancelled);
    assign(isTraining_, false, &AppModel::isTrainingChanged);
}

void AppModel::failTraining(const std::shared_ptr<TrainingRun>& run, const std::string& error) {
    if (run != trainingRun_) return;  // cancelled meanwhile
    trainingRun_.reset();
    host_->log(std::string(AppTexts::trainingFailed) + error);
    assign(trainingReport_, std::string(AppTexts::trainingFailedReport) + error,
           &AppModel::trainingReportChanged);
    assign(isTraining_, false, &AppModel::isTrainingChanged);
}

void AppModel::finishTraining(const std::shared_ptr<TrainingRun>& run,
                              const ModelTrainer::Training& training) {
    if (run != trainingRun_) return;  // cancelled meanwhile
    trainingRun_.reset();
    std::string report = training.report.summary() + "\n\n";
    if (training.model) {
        Settings withModel = settings_;
        withModel.click.classifier.model = training.model;
        setSettings(withModel);
        Settings switchedOn = settings_;
        switchedOn.click.classifier.useModel = true;
        setSettings(switchedOn);
        report += AppTexts::modelSwitchedOn;
    } else {
        report += AppTexts::modelNotSwitchedOn;
    }
    assign(trainingReport_, std::move(report), &AppModel::trainingReportChanged);
    assign(isTraining_, false, &AppModel::isTrainingChanged);
}

void AppModel::remove() {
    Settings withoutModel = settings_;
    withoutModel.click.classifier.model.reset();
    setSettings(withoutModel);
    assign(trainingReport_, std::string(AppTexts::modelRemoved), &AppModel::trainingReportChanged);
}

std::vector<std::filesystem::path> AppModel::recordings() const {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    std::filesystem::directory_iterator entries(services_.recordingsDirectory, error);
    if (error) return files;
    for (auto entry = std::filesystem::begin(entries); entry != std::filesystem::end(entries);
         entry.increment(error)) {
        if (error) return {};
        if (entry->path().extension() == ".jsonl") files.push_back(entry->path());
    }
    std::ranges::sort(files, std::ranges::greater{},
                      [](const std::filesystem::path& file) { return file.filename(); });
    return files;
}

void AppModel::showRecordingsFolder() {
    std::error_code ignored;
    std::filesystem::create_directories(services_.recordingsDirectory, ignored);
    services_.workspace.openURL(
        QUrl::fromLocalFile(QString::fromStdString(services_.recordingsDirectory.string()))
            .toString(QUrl::FullyEncoded)
            .toStdString());
}

}  // namespace clickvane
