// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/GenerationSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace vantrel {

namespace {

// Turns one schema tree into two texts: a JSON Schema description and a GBNF grammar. Both come
// from a recursive walk that switches on the kind of each node, schemaObject() for the description
// and GrammarWriter for the grammar. The static factories build the tree and fill only the fields
// their kind uses, so a node's kind decides which accessors are meaningful.
QJsonObject schemaObject(const GenerationSchema& schema) {
    switch (schema.kind()) {
    case GenerationSchema::Kind::object: {
        QJsonObject properties;
        QJsonArray required;
        for (const auto& [name, value] : schema.properties()) {
            properties.insert(name, schemaObject(value));
            // QJsonObject sorts its keys, so the declared order survives only in this array:
            // properties b, a are listed as a, b above but stay b, a here.
            required.append(name);
        }
        return {{QStringLiteral("type"), QStringLiteral("object")},
                {QStringLiteral("properties"), properties},
                {QStringLiteral("required"), required}};
    }
    case GenerationSchema::Kind::array:
        return {{QStringLiteral("type"), QStringLiteral("array")},
                {QStringLiteral("items"), schemaObject(schema.item())},
                {QStringLiteral("maxItems"), schema.maxLength()}};
    case GenerationSchema::Kind::string:
        return {{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("maxLength"), schema.maxLength()}};
    case GenerationSchema::Kind::integer:
        return {{QStringLiteral("type"), QStringLiteral("integer")}};
    case GenerationSchema::Kind::number:
        return {{QStringLiteral("type"), QStringLiteral("number")}};
    case GenerationSchema::Kind::boolean:
        return {{QStringLiteral("type"), QStringLiteral("boolean")}};
    case GenerationSchema::Kind::choice:
        return {{QStringLiteral("type"), QStringLiteral("string")},
                {QStringLiteral("enum"), QJsonArray::fromStringList(schema.choices())}};
    }
    return {};
}

// A GBNF literal matching `text` as a JSON string, quotes included.
std::string literal(const QString& text) {
    // The value is wrapped in an array because a QJsonDocument has an array or object at its root;
    // the next step cuts the two brackets off again.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    const QByteArray quoted = json.mid(1, json.size() - 2);
    std::string out = "\"";
    for (char c : quoted) {
        // This is a second layer of escaping, for GBNF on top of JSON. The value a"b is "a\"b" in
        // JSON and becomes "\"a\\\"b\"" in the grammar.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes the rules of one value and returns the name of its rule; names are numbered in order of writing.
class GrammarWriter {
public:
    // Recurses into children before storing its own rule, so each rule is written after those it
    // refers to: an object with one string property gives v0 for the string and v1 for the object.
    std::string rule(const GenerationSchema& schema) {
        std::string body;
        switch (schema.kind()) {
        case GenerationSchema::Kind::object: {
            body = "\"{\" ws";
            bool first = true;
            // Properties are chained in declared order with no alternatives, so the grammar
            // accepts neither a missing nor a reordered one.
            for (const auto& [name, value] : schema.properties()) {
                const std::string valueRule = rule(value);
                body += (first ? " " : " \",\" ws ") + literal(name) + " ws \":\" ws " + valueRule + " ws";
                first = false;
            }
            body += " \"}\"";
            break;
        }
        case GenerationSchema::Kind::array: {
            const std::string itemRule = rule(schema.item());
            // The first item stands outside the repetition, so a cap of 16 gives {0,15} further
            // items; the whole group is optional, which lets the array be empty. The lower bound
            // of 0 keeps the repeat count from going negative.
            const int more = std::max(0, schema.maxLength() - 1);
            body =
                "\"[\" ws (" + itemRule + " (ws \",\" ws " + itemRule + "){0," + std::to_string(more) + "})? ws \"]\"";
            break;
        }
        case GenerationSchema::Kind::string:
            body = "\"\\\"\" char{0," + std::to_string(schema.maxLength()) + "} \"\\\"\"";
            break;
        case GenerationSchema::Kind::integer:
            // The digit cap makes the number end, and 15 digits still fit a 64-bit integer and
            // stay exact in a double.
            body = "\"-\"? [0-9]{1,15}";
            break;
        case GenerationSchema::Kind::number:
            body = "\"-\"? [0-9]{1,15} (\".\" [0-9]{1,8})?";
            break;
        case GenerationSchema::Kind::boolean:
            body = "\"true\" | \"false\"";
            break;
        case GenerationSchema::Kind::choice:
            for (const QString& value : schema.choices())
                body += (body.empty() ? "" : " | ") + literal(value);
            break;
        }
        // The number is taken after the children have been added; taken earlier, it would clash
        // with the name of the first child.
        const std::string name = "v" + std::to_string(m_rules.size());
        m_rules.emplace_back(name, body);
        return name;
    }

    std::string text(const std::string& root) const {
        std::string out = "root ::= " + root + "\n";
        for (const auto& [name, body] : m_rules)
            out += name + " ::= " + body + "\n";
        // Whitespace is capped so that a model cannot pad a reply forever.
        out += "ws ::= [ \\t\\n]{0,2}\n";
        // One string character: anything but a quote, a backslash, DEL or a control character, or
        // else a JSON escape. A raw quote is therefore left to close the string.
        out += "char ::= [^\"\\\\\\x7F\\x00-\\x1F] | \"\\\\\" ([\"\\\\/bfnrt] | \"u\" [0-9a-fA-F]{4})\n";
        return out;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_rules;
};

} // namespace

GenerationSchema GenerationSchema::string(int maxLength) {
    GenerationSchema schema(Kind::string);
    schema.m_max = maxLength;
    return schema;
}

GenerationSchema GenerationSchema::integer() { return GenerationSchema(Kind::integer); }
GenerationSchema GenerationSchema::number() { return GenerationSchema(Kind::number); }
GenerationSchema GenerationSchema::boolean() { return GenerationSchema(Kind::boolean); }

GenerationSchema GenerationSchema::choice(QStringList values) {
    GenerationSchema schema(Kind::choice);
    schema.m_choices = std::move(values);
    return schema;
}

GenerationSchema GenerationSchema::array(GenerationSchema item, int maxItems) {
    GenerationSchema schema(Kind::array);
    // Held by pointer because a class cannot contain itself by value; copies of the schema share
    // the item. Only this factory sets it, so item() may be called only on an array.
    schema.m_item = std::make_shared<GenerationSchema>(std::move(item));
    schema.m_max = maxItems;
    return schema;
}

GenerationSchema GenerationSchema::object(std::vector<Property> properties) {
    GenerationSchema schema(Kind::object);
    schema.m_properties = std::move(properties);
    return schema;
}

QString GenerationSchema::describe() const {
    return QString::fromUtf8(QJsonDocument(schemaObject(*this)).toJson(QJsonDocument::Compact));
}

std::string GenerationSchema::grammar() const {
    GrammarWriter writer;
    // The rules must be written before text() puts them out. The writer is new for each call, so
    // numbering starts at v0 again.
    const std::string root = writer.rule(*this);
    return writer.text(root);
}

} // namespace vantrel
