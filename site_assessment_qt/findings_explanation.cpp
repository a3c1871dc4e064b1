/*
 * Builds two forms of the same findings in one pass, HTML paragraphs for a tooltip and a single
 * run of plain sentences for a screen reader.
 */
#include "findings_explanation.hpp"

#include "utf8_text.hpp"

FindingsExplanation explain_findings(const std::vector<site_assessment::Finding>& findings) {
    FindingsExplanation explanation;
    for (const auto& finding : findings) {
        const QString text = from_utf8(finding.text);
        const QString next_step = from_utf8(finding.next_step);
        explanation.tooltip_html += QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped());
        if (!next_step.isEmpty()) {
            explanation.tooltip_html +=
                QStringLiteral("<p><b>Next step:</b> %1</p>").arg(next_step.toHtmlEscaped());
        }
        if (!explanation.plain_text.isEmpty()) {
            explanation.plain_text += QLatin1Char(' ');
        }
        // The two-argument arg fills both places at once, so a "%2" inside a finding's text stays
        // as it is; chained calls would replace it.
        explanation.plain_text +=
            next_step.isEmpty() ? text : QStringLiteral("%1 Next step: %2").arg(text, next_step);
    }
    return explanation;
}
