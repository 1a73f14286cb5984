/*
 * Turns received bytes into reply steps. LineAssembler keeps the unfinished tail between feed
 * calls. receive hands each completed line to handleLine, or reports an overrun. finish applies
 * the connection options last, so every line, overrun or not, counts toward closeAfter.
 */
#include "lan/lan_session.h"

#include "model/text_util.h"

namespace sim {

std::vector<LineAssembler::Line> LineAssembler::feed(std::string_view bytes)
{
    std::vector<Line> lines;
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        if (!m_discarding) {
            // The limit counts the bytes before the line feed, a trailing carriage return
            // included. With a limit of 4, "abcd\n" is kept and "abcde\n" becomes one empty
            // overrun line, however many feeds it spans.
            if (m_partial.size() + piece.size() > m_maxLineBytes) {
                m_discarding = true;
                m_partial.clear();
                m_partial.shrink_to_fit();
            } else {
                m_partial.append(piece);
            }
        }
        // With no line feed left, the piece stays in m_partial for the next feed call.
        if (lf == std::string_view::npos)
            break;
        Line line;
        line.overrun = m_discarding;
        if (!m_discarding)
            line.text.swap(m_partial);
        m_partial.clear();
        m_discarding = false;
        lines.push_back(std::move(line));
        bytes.remove_prefix(lf + 1);
    }
    return lines;
}

std::string makeBlob(std::string_view head, std::size_t size)
{
    static constexpr char kFiller[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr std::size_t kFillerLength = sizeof kFiller - 1;
    if (size == 0)
        return {};
    // Worked example: head "1.5" with size 8 gives "1.5", a space, "ABC" and the line feed, eight
    // bytes in all. Size 1 gives only the line feed.
    std::string blob(head.substr(0, size - 1));
    if (!blob.empty() && blob.size() < size - 1)
        blob += ' ';
    for (std::size_t i = 0; blob.size() < size - 1; ++i)
        blob += kFiller[i % kFillerLength];
    blob += '\n';
    return blob;
}

LanSession::LanSession(Instrument& instrument, const LanOptions& options, LineRecorder* recorder)
    : m_instrument(instrument), m_options(options), m_recorder(recorder)
{
}

std::vector<LanSession::Step> LanSession::receive(std::string_view bytes)
{
    std::vector<Step> steps;
    for (LineAssembler::Line& line : m_assembler.feed(bytes)) {
        if (line.overrun) {
            m_instrument.reportError(ScpiError::InputBufferOverrun);
            // An overrun line gets a step with no reply but still passes through finish, so it
            // counts toward closeAfter.
            steps.push_back(finish(Step{}));
        } else {
            steps.push_back(handleLine(line.text));
        }
        // Lines after the one that closes get no step, although the assembler has already consumed
        // them.
        if (steps.back().close)
            break;
    }
    return steps;
}

LanSession::Step LanSession::handleLine(std::string_view line)
{
    if (m_recorder != nullptr)
        m_recorder->record(line);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);

    Step step;
    const std::string_view command = trim(line);
    // Rules match the trimmed line without regard to case. The first matching blob rule wins, and
    // blob rules are checked before endless ones.
    for (const BlobRule& blob : m_options.blobs) {
        if (!equalsIgnoreCase(command, trim(blob.query)))
            continue;
        // A real query still runs (and leads the blob); an invented one touches nothing.
        std::optional<std::string> head;
        if (m_instrument.isKnownQuery(command))
            head = m_instrument.executeLine(command);
        step.reply = makeBlob(head.value_or(std::string()), blob.size);
        return finish(std::move(step));
    }
    for (const EndlessRule& rule : m_options.endless) {
        if (equalsIgnoreCase(command, trim(rule.query))) {
            step.endlessPauseUs = rule.pauseUs;
            return finish(std::move(step));
        }
    }
    // A line that yields no reply gives a step without one; otherwise the reply gains its line
    // feed here.
    if (std::optional<std::string> reply = m_instrument.executeLine(line))
        step.reply = std::move(*reply) + "\n";
    return finish(std::move(step));
}

LanSession::Step LanSession::finish(Step step)
{
    ++m_lines;
    if (m_options.silent)
        step.reply.reset();
    // A closeAfter of 0 never closes. With 3, the third line's step carries close, silent or not.
    if (m_options.closeAfter != 0 && m_lines >= m_options.closeAfter)
        step.close = true;
    return step;
}

}  // namespace sim
