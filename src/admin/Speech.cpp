/*
 * Turns text into speech samples with eSpeak NG and the samples into MP3 with LAME. spokenMp3
 * starts the engine if needed, lets collect gather the samples in a local vector, and hands them
 * to encodeMp3 with the engine's sample rate. g_sampleRate is shared between these steps and
 * doubles as the sign that the engine is ready.
 */
#include "admin/Speech.h"

#include "errors/LtError.h"

#include <espeak-ng/speak_lib.h>
#include <lame/lame.h>

#include <mutex>
#include <vector>

namespace {

// Slightly slower than eSpeak's 175 words a minute: the listeners learn the language.
constexpr int WordsPerMinute = 150;
constexpr int Mp3Kbps = 64;

// Stays 0 until the engine and its voice are set up completely.
int g_sampleRate = 0;

// eSpeak delivers the sound in pieces, each appended to the vector that spokenMp3 passed as user
// data. The last call comes with a null wav and adds nothing. Returning 0 lets the synthesis go
// on; 1 would stop it.
int collect(short* wav, int count, espeak_EVENT* events)
{
    if (wav && count > 0 && events && events->user_data) {
        auto* samples = static_cast<std::vector<short>*>(events->user_data);
        samples->insert(samples->end(), wav, wav + count);
    }
    return 0;
}

// The setup is tried once per process. The lambda returns normally even when a step fails, so a
// failure is lasting and later calls throw again without a new try.
void startEngine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // In synchronous mode espeak_Synth returns only after the callback has received all
        // samples, so spokenMp3 can pass a local vector.
        const int rate =
            espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, espeakINITIALIZE_DONT_EXIT);
        if (rate <= 0)
            return;
        espeak_SetSynthCallback(collect);
        if (espeak_SetVoiceByName("en") != EE_OK)
            return;
        espeak_SetParameter(espeakRATE, WordsPerMinute, 0);
        g_sampleRate = rate;
    });
    if (g_sampleRate <= 0)
        throw LtError(
            QStringLiteral("Die Sprachausgabe (eSpeak NG) mit englischer Stimme ließ sich "
                           "nicht starten; ist espeak-ng-data installiert?"));
}

QByteArray encodeMp3(const std::vector<short>& samples, int sampleRate)
{
    lame_global_flags* lame = lame_init();
    if (!lame)
        throw LtError(QStringLiteral("Der MP3-Kodierer (LAME) ließ sich nicht starten"));
    lame_set_num_channels(lame, 1);
    lame_set_in_samplerate(lame, sampleRate);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, Mp3Kbps);
    lame_set_quality(lame, 5);
    if (lame_init_params(lame) < 0) {
        lame_close(lame);
        throw LtError(QStringLiteral("Der MP3-Kodierer (LAME) lehnt die Einstellungen ab"));
    }
    const int n = int(samples.size());
    // LAME's worst case is 1.25 bytes a sample plus 7200; the rest is room for the flush. For
    // 22050 samples this makes 27562 + 7200 + 16384 = 51146 bytes.
    QByteArray out(qsizetype(n) * 5 / 4 + 7200 + 16384, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    int used = lame_encode_buffer(lame, samples.data(), samples.data(), n, buffer, int(out.size()));
    // The flush writes the last frames right behind those already encoded. It is skipped after an
    // error, since a negative used would point before the buffer.
    int flushed = used >= 0 ? lame_encode_flush(lame, buffer + used, int(out.size()) - used) : -1;
    // Closed before the results are checked, so the encoder is freed on the error path too.
    lame_close(lame);
    if (used < 0 || flushed < 0)
        throw LtError(QStringLiteral("Der MP3-Kodierer (LAME) meldet Fehler %1")
                          .arg(std::min(used, flushed)));
    out.resize(used + flushed);
    return out;
}

} // namespace

QByteArray spokenMp3(const QString& text)
{
    startEngine();
    std::vector<short> samples;
    const QByteArray utf8 = text.toUtf8();
    // The size includes the terminating NUL.
    const espeak_ERROR result = espeak_Synth(utf8.constData(), size_t(utf8.size()) + 1, 0,
                                             POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
    if (result != EE_OK)
        throw LtError(QStringLiteral("Die Sprachausgabe scheiterte an „%1“ (Fehler %2)")
                          .arg(text)
                          .arg(int(result)));
    // Less than a twentieth of a second counts as silence; at 22050 Hz that is fewer than 1102
    // samples.
    if (samples.size() < size_t(g_sampleRate) / 20)
        throw LtError(QStringLiteral("Die Sprachausgabe ergab für „%1“ keinen Ton").arg(text));
    return encodeMp3(samples, g_sampleRate);
}

QString sentenceFor(const QString& before, const QString& word, const QString& next)
{
    QString s = word.trimmed();
    const QString b = before.trimmed();
    const QString n = next.trimmed();
    if (!b.isEmpty())
        s = b + u' ' + s;
    if (!n.isEmpty())
        s += n.at(0).isPunct() ? n : u' ' + n;
    return s;
}
