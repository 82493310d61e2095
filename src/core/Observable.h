// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <utility>

namespace vantrel {

/**
 * Base of the observable stores and the session model: one signal per field plus changed() for any field.
 *
 * A setter goes through setField(), which stores the value and notifies only when it differs from the old
 * one (records compare every field), then calls didChange(), where a store that saves after every change
 * writes itself:
 *
 *     void PromptStore::setPresets(QList<PromptPreset> presets) {
 *         setField(m_presets, std::move(presets), &PromptStore::presetsChanged);
 *     }
 *
 * Use from the GUI thread only.
 */
class ObservableObject : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    /// Some observed field changed; emitted after the field's own signal.
    void changed();

protected:
    /// Assigns `value` to `field` when different; then emits `signal`, changed() and calls didChange().
    template <class Self, class T, class V>
    bool setField(T& field, V&& value, void (Self::*signal)()) {
        if (field == value)
            return false;
        field = std::forward<V>(value);
        Q_EMIT(static_cast<Self*>(this)->*signal)();
        Q_EMIT changed();
        didChange();
        return true;
    }

    /// Called after every observed change; stores persist themselves here.
    virtual void didChange() {}
};

} // namespace vantrel
