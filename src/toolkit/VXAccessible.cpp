/*
 * Exposes a host of windowless controls through IAccessible using one node class in two roles. A
 * host node (control null) has the host's accessible controls as children with ids 1..n. A control
 * node has that control's rows as simple children. get_accChild makes a control node on demand and
 * links it to the host node through parentObject_; the control node holds a reference on the host
 * node until it is destroyed. Each query first resolves the VARIANT child id into the host, a
 * control or a row (Resolve). It then asks the control's accessibility virtuals. Once a node, or
 * the host node behind it, is marked gone, or its windows no longer resolve, the queries fail with
 * E_FAIL.
 */
#include "toolkit/VXAccessible.h"

#include <oleacc.h>

#include <new>
#include <vector>

#include "toolkit/VXSystemWnd.h"
#include "toolkit/VXWndPtr.h"

namespace {

BSTR ToBstr(const VXString& text) {
    // An empty text gives a null BSTR, which callers turn into S_FALSE.
    return text.IsEmpty() ? nullptr : ::SysAllocStringLen(text.wc_str(), static_cast<UINT>(text.Length()));
}

bool ChildIndex(const VARIANT& child, long* id) {
    // Only VT_I4 ids are accepted; any other variant type makes the caller answer E_INVALIDARG.
    if (child.vt != VT_I4) return false;
    *id = child.lVal;
    return true;
}

// One node: the host's client area (control null) or a control of it. Simple children by id: the
// host's controls, or the control's rows.
class AccessibleNode final : public IAccessible {
public:
    // The reference count starts at 1, which is the reference handed to whoever made the node.
    AccessibleNode(VXControlsWnd* host, VXControlWnd* control) : host_(host), control_(control), isHost_(!control) {}

    // Only marks the node; it stays alive until its last reference is released, and from then on
    // Host() gives null to every query.
    void HostGone() { gone_ = true; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        // IAccessible derives from IDispatch, so one pointer serves all three interfaces.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG left = ::InterlockedDecrement(&refs_);
        // Deleting may release the host node through the destructor, and that can delete the host
        // node as well.
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: clients use the IAccessible methods directly.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    STDMETHODIMP get_accParent(IDispatch** parent) override {
        if (!parent) return E_POINTER;
        *parent = nullptr;
        VXControlsWnd* host = Host();
        if (!host) return E_FAIL;
        if (isHost_) {
            // The host node's parent is the standard window object of the host's own window.
            return ::CreateStdAccessibleObject(host->GetHandle(), OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
        }
        // A control node made through get_accChild reports the host node as its parent; one made
        // directly by VXCreateControlAccessible has no parent object and answers S_FALSE.
        if (parentObject_) return parentObject_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(parent));
        return S_FALSE;
    }
    STDMETHODIMP get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (!Host()) return E_FAIL;
        if (isHost_) {
            *count = static_cast<long>(Host()->GetAccessibleControls().size());
        } else if (VXControlWnd* control = Control()) {
            *count = control->GetAccessibleRowCount();
        } else {
            return E_FAIL;
        }
        return S_OK;
    }
    STDMETHODIMP get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        long id = 0;
        if (!ChildIndex(child, &id)) return E_INVALIDARG;
        if (id == CHILDID_SELF) return QueryInterface(IID_IDispatch, reinterpret_cast<void**>(out));
        // Controls are objects of their own (their rows are their children); rows are simple elements.
        if (!isHost_) return ValidRow(id) ? S_FALSE : E_INVALIDARG;
        VXControlWnd* control = ControlById(id);
        if (!control) return E_INVALIDARG;
        // The new node's starting reference goes to the caller. The AddRef below is the reference
        // that parentObject_ holds, and the child's destructor releases it.
        auto* node = new (std::nothrow) AccessibleNode(Host(), control);
        if (!node) return E_OUTOFMEMORY;
        node->parentObject_ = this;
        AddRef();
        *out = node;
        return S_OK;
    }
    STDMETHODIMP get_accName(VARIANT child, BSTR* name) override {
        return Text(child, name, [](VXControlWnd* c) { return c->GetAccessibleName(); },
                    [](VXControlWnd* c, long row) { return c->GetAccessibleRowName(row); },
                    [this]() { return Host()->GetText(); });
    }
    STDMETHODIMP get_accValue(VARIANT child, BSTR* value) override {
        return Text(child, value, [](VXControlWnd* c) { return c->GetAccessibleValue(); },
                    [](VXControlWnd*, long) { return VXString(); }, []() { return VXString(); });
    }
    STDMETHODIMP get_accDescription(VARIANT, BSTR* out) override { return Empty(out); }
    STDMETHODIMP get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        ::VariantInit(role);
        VXControlWnd* control = nullptr;
        long row = -1;
        // Resolve sets control null for the host itself and row to -1 for the control itself; any
        // other row is zero-based.
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        role->vt = VT_I4;
        if (!control) {
            role->lVal = ROLE_SYSTEM_CLIENT;
        } else if (row >= 0) {
            role->lVal = control->GetAccessibleRowRole(row);
        } else {
            role->lVal = control->GetAccessibleRole();
        }
        return S_OK;
    }
    STDMETHODIMP get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        ::VariantInit(state);
        VXControlWnd* control = nullptr;
        long row = -1;
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        state->vt = VT_I4;
        if (!control) {
            VXControlsWnd* host = Host();
            // The host is always reported focusable, with unavailable, invisible and focused added
            // from its window state.
            long flags = STATE_SYSTEM_FOCUSABLE;
            if (!host->IsEnabled()) flags |= STATE_SYSTEM_UNAVAILABLE;
            if (!host->IsVisible()) flags |= STATE_SYSTEM_INVISIBLE;
            if (host->HasFocus()) flags |= STATE_SYSTEM_FOCUSED;
            state->lVal = flags;
        } else if (row >= 0) {
            long flags = control->GetAccessibleRowState(row);
            // A row inherits the unavailable state from its control, whatever the row itself
            // reports.
            if (!control->IsReallyEnabled()) flags |= STATE_SYSTEM_UNAVAILABLE;
            state->lVal = flags;
        } else {
            state->lVal = control->GetFullAccessibleState();
        }
        return S_OK;
    }
    STDMETHODIMP get_accHelp(VARIANT, BSTR* out) override { return Empty(out); }
    STDMETHODIMP get_accHelpTopic(BSTR* file, VARIANT, long* topic) override {
        if (file) *file = nullptr;
        if (topic) *topic = 0;
        return S_FALSE;
    }
    STDMETHODIMP get_accKeyboardShortcut(VARIANT, BSTR* out) override { return Empty(out); }
    STDMETHODIMP get_accFocus(VARIANT* focus) override {
        if (!focus) return E_POINTER;
        ::VariantInit(focus);
        VXControlsWnd* host = Host();
        if (!host) return E_FAIL;
        // Only the host node reports focus; a control node answers S_FALSE.
        if (!isHost_) return S_FALSE;
        VXControlWnd* control = host->GetFocusControl();
        // Example: the host has focus but no control is focused, so the host reports itself
        // (CHILDID_SELF). A control is focused but the host lacks focus, so the answer is S_FALSE.
        if (!control || !host->HasFocus()) {
            if (host->HasFocus()) {
                focus->vt = VT_I4;
                focus->lVal = CHILDID_SELF;
                return S_OK;
            }
            return S_FALSE;
        }
        focus->vt = VT_I4;
        focus->lVal = host->GetAccessibleChildId(control);
        return S_OK;
    }
    STDMETHODIMP get_accSelection(VARIANT* selection) override {
        if (selection) ::VariantInit(selection);
        return S_FALSE;
    }
    STDMETHODIMP get_accDefaultAction(VARIANT child, BSTR* action) override {
        return Text(child, action, [](VXControlWnd* c) { return c->GetDefaultActionName(); },
                    [](VXControlWnd*, long) { return VXString(u"Toggle"); }, []() { return VXString(); });
    }
    STDMETHODIMP accSelect(long flags, VARIANT child) override {
        VXControlWnd* control = nullptr;
        long row = -1;
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        // Only taking focus on a control itself is supported; every other flag, a row, or the host
        // gives S_FALSE.
        if ((flags & SELFLAG_TAKEFOCUS) && control && row < 0 && control->AcceptsFocus()) {
            control->SetFocus();
            return S_OK;
        }
        return S_FALSE;
    }
    STDMETHODIMP accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
        if (!left || !top || !width || !height) return E_POINTER;
        *left = *top = *width = *height = 0;
        VXControlWnd* control = nullptr;
        long row = -1;
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        VXControlsWnd* host = Host();
        RECT rect{};
        if (!control) {
            ::GetClientRect(host->GetHandle(), &rect);
        } else {
            // Control and row rectangles are in the host's client coordinates. MapWindowPoints
            // converts the rectangle, passed as two points, to screen coordinates.
            rect = row >= 0 ? control->GetAccessibleRowRect(row) : control->GetRect();
        }
        ::MapWindowPoints(host->GetHandle(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
        *left = rect.left;
        *top = rect.top;
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
        return S_OK;
    }
    STDMETHODIMP accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (!end) return E_POINTER;
        ::VariantInit(end);
        long id = 0;
        if (!ChildIndex(start, &id)) return E_INVALIDARG;
        long count = 0;
        if (FAILED(get_accChildCount(&count))) return E_FAIL;
        long target = 0;
        switch (direction) {
            // Navigation works on ids alone. Example with 3 children: FIRSTCHILD from self gives
            // 1, NEXT from 2 gives 3, NEXT from 3 gives 0 and thus S_FALSE. First and last child
            // are only found from CHILDID_SELF.
            case NAVDIR_FIRSTCHILD: target = id == CHILDID_SELF && count > 0 ? 1 : 0; break;
            case NAVDIR_LASTCHILD: target = id == CHILDID_SELF && count > 0 ? count : 0; break;
            case NAVDIR_NEXT: case NAVDIR_DOWN: case NAVDIR_RIGHT: target = id > 0 && id < count ? id + 1 : 0; break;
            case NAVDIR_PREVIOUS: case NAVDIR_UP: case NAVDIR_LEFT: target = id > 1 ? id - 1 : 0; break;
            default: return E_INVALIDARG;
        }
        if (target <= 0) return S_FALSE;
        end->vt = VT_I4;
        end->lVal = target;
        return S_OK;
    }
    STDMETHODIMP accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        ::VariantInit(hit);
        VXControlsWnd* host = Host();
        if (!host) return E_FAIL;
        POINT point{x, y};
        ::ScreenToClient(host->GetHandle(), &point);
        RECT client{};
        ::GetClientRect(host->GetHandle(), &client);
        // A point outside the host's client area is S_FALSE. Inside it, the node itself is the
        // default answer.
        if (!::PtInRect(&client, point)) return S_FALSE;
        hit->vt = VT_I4;
        hit->lVal = CHILDID_SELF;
        if (isHost_) {
            // Climbs from the control under the point through its parents to the first one with an
            // accessible child id, so a point on an unlisted inner control reports its listed
            // ancestor.
            for (VXControlWnd* c = host->ControlFromPoint(point); c; c = dynamic_cast<VXControlWnd*>(c->GetParentWnd())) {
                const int id = host->GetAccessibleChildId(c);
                if (id != CHILDID_SELF) {
                    hit->lVal = id;
                    break;
                }
            }
        }
        return S_OK;
    }
    STDMETHODIMP accDoDefaultAction(VARIANT child) override {
        VXControlWnd* control = nullptr;
        long row = -1;
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        // The host has no default action, and a disabled control refuses with E_FAIL before
        // anything is clicked.
        if (!control) return DISP_E_MEMBERNOTFOUND;
        if (!control->IsReallyEnabled()) return E_FAIL;
        if (row >= 0) return control->DoAccessibleRowDefaultAction(row) ? S_OK : DISP_E_MEMBERNOTFOUND;
        // A control with no default action name is treated as having no action at all.
        if (control->GetDefaultActionName().IsEmpty()) return DISP_E_MEMBERNOTFOUND;
        return control->Click() ? S_OK : E_FAIL;
    }
    STDMETHODIMP put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP put_accValue(VARIANT child, BSTR value) override {
        VXControlWnd* control = nullptr;
        long row = -1;
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        // Only a control itself can take a value; the host and rows answer E_NOTIMPL.
        if (!control || row >= 0) return E_NOTIMPL;
        // The length is taken from SysStringLen, so the whole BSTR is copied. A null BSTR becomes
        // an empty text.
        const VXString text = value ? VXString(AsU16Chars(value), static_cast<int>(::SysStringLen(value))) : VXString();
        return control->SetAccessibleValue(text) ? S_OK : E_NOTIMPL;
    }

private:
    ~AccessibleNode() {
        if (parentObject_) parentObject_->Release();
    }
    static const char16_t* AsU16Chars(const wchar_t* s) { return reinterpret_cast<const char16_t*>(s); }

    VXControlsWnd* Host() const {
        // A control node also counts as gone when the host node it came from has been marked gone.
        if (gone_ || (parentObject_ && parentObject_->gone_)) return nullptr;
        VXWnd* host = host_.Get();
        return host ? static_cast<VXControlsWnd*>(host) : nullptr;
    }
    VXControlWnd* Control() const {
        if (!Host()) return nullptr;
        VXWnd* control = control_.Get();
        return control ? static_cast<VXControlWnd*>(control) : nullptr;
    }
    VXControlWnd* ControlById(long id) const {
        VXControlsWnd* host = Host();
        if (!host || id < 1) return nullptr;
        const std::vector<VXControlWnd*> list = host->GetAccessibleControls();
        // Ids are one-based places in the list the host returns at this moment, so an id can refer
        // to a different control after the list changes.
        return id <= static_cast<long>(list.size()) ? list[static_cast<size_t>(id - 1)] : nullptr;
    }
    bool ValidRow(long id) const {
        VXControlWnd* control = Control();
        return control && id >= 1 && id <= control->GetAccessibleRowCount();
    }
    // |child| as a control (null: the host itself) and a row (-1: the control itself).
    HRESULT Resolve(const VARIANT& child, VXControlWnd** control, long* row) const {
        long id = 0;
        if (!ChildIndex(child, &id)) return E_INVALIDARG;
        if (!Host()) return E_FAIL;
        *row = -1;
        if (isHost_) {
            if (id == CHILDID_SELF) {
                *control = nullptr;
                return S_OK;
            }
            *control = ControlById(id);
            return *control ? S_OK : E_INVALIDARG;
        }
        *control = Control();
        if (!*control) return E_FAIL;
        if (id == CHILDID_SELF) return S_OK;
        // Rows are one-based as ids and zero-based toward the control: id 1 is row 0.
        if (!ValidRow(id)) return E_INVALIDARG;
        *row = id - 1;
        return S_OK;
    }
    template <class ControlText, class RowText, class HostText>
    HRESULT Text(const VARIANT& child, BSTR* out, ControlText controlText, RowText rowText, HostText hostText) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        VXControlWnd* control = nullptr;
        long row = -1;
        const HRESULT hr = Resolve(child, &control, &row);
        if (FAILED(hr)) return hr;
        // Picks one of the three text sources: the host text when control is null, the row text
        // when row >= 0, otherwise the control text.
        const VXString text = !control ? hostText() : row >= 0 ? rowText(control, row) : controlText(control);
        *out = ToBstr(text);
        return *out ? S_OK : S_FALSE;
    }
    static HRESULT Empty(BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        return S_FALSE;
    }

    LONG refs_ = 1;
    VXWndPtr host_;
    VXWndPtr control_;
    const bool isHost_;
    bool gone_ = false;
    // Owned reference: set only by get_accChild and released in the destructor.
    AccessibleNode* parentObject_ = nullptr;  // a control's node keeps the host's node alive
};

}  // namespace

IUnknown* VXCreateHostAccessible(VXControlsWnd* host) {
    if (!host) return nullptr;
    // A failed allocation returns null, because static_cast keeps a null pointer null.
    return static_cast<IAccessible*>(new (std::nothrow) AccessibleNode(host, nullptr));
}

void VXAccessibleHostGone(IUnknown* object) {
    // |object| must be one returned by this file's creation functions; the cast back to
    // AccessibleNode depends on that.
    if (object) static_cast<AccessibleNode*>(static_cast<IAccessible*>(object))->HostGone();
}

IUnknown* VXCreateControlAccessible(VXControlsWnd* host, VXControlWnd* control) {
    if (!host || !control) return nullptr;
    return static_cast<IAccessible*>(new (std::nothrow) AccessibleNode(host, control));
}
