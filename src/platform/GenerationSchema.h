// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

/**
 * The shape of a guided reply: a JSON value built from objects (every property required, in order), arrays,
 * strings, numbers, integers, booleans and choices among fixed strings. It gives the model a description to
 * read and a grammar that holds decoding to the shape, so the reply always parses. Strings and arrays have a
 * length cap, so that a reply always ends.
 */
class GenerationSchema {
public:
    enum class Kind { object, array, string, integer, number, boolean, choice };
    using Property = std::pair<QString, GenerationSchema>;

    static GenerationSchema string(int maxLength = 256);
    static GenerationSchema integer();
    static GenerationSchema number();
    static GenerationSchema boolean();
    static GenerationSchema choice(QStringList values);
    static GenerationSchema array(GenerationSchema item, int maxItems = 16);
    static GenerationSchema object(std::vector<Property> properties);

    Kind kind() const { return m_kind; }
    const std::vector<Property>& properties() const { return m_properties; }
    const GenerationSchema& item() const { return *m_item; }
    const QStringList& choices() const { return m_choices; }
    int maxLength() const { return m_max; }

    /// The schema as compact JSON Schema text, for the prompt.
    QString describe() const;
    /// GBNF for llama.cpp's grammar sampler, with the value as its "root" rule.
    std::string grammar() const;

private:
    explicit GenerationSchema(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    int m_max = 0;
    QStringList m_choices;
    std::vector<Property> m_properties;
    std::shared_ptr<GenerationSchema> m_item;
};

} // namespace vantrel
