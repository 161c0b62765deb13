// Learn mode: prompted, labelled recordings and training on all of them.

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <system_error>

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

}  // namespace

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
    if (trainer_.joinable()) trainer_.join();  // the last run has reported; its thread is done
    assign(isTraining_, true, &AppModel::isTrainingChanged);
    trainer_ = std::thread([self = QPointer<AppModel>(this), files = recordings(),
                            threshold = settings_.click.classifier.modelThreshold,
                            tracker = settings_.click.tracker] {
        std::vector<Session> sessions = readSessions(files);
        ModelTrainer::Training training = ModelTrainer::train(sessions, threshold, tracker);
        postToMain(self, [training = std::move(training)](AppModel& model) {
            model.finishTraining(training);
        });
    });
}

void AppModel::finishTraining(ModelTrainer::Training training) {
    std::string report = training.report.summary() + "\n\n";
    if (training.model) {
        Settings withModel = settings_;
        withModel.click.classifier.model = std::move(training.model);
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
