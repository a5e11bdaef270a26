#include "lib/receive.hpp"

#include "lib/bridge.hpp"

namespace vorn_native::receive {
namespace {

struct ReceiveObject {
    PyObject_HEAD
    const Source* source;
    PyObject* owner;   // a reference: the socket object the hooks reach
    PyObject* waiter;  // the bridge future while a wait is out
    bool finished;
};

ReceiveObject* as_receive(PyObject* self) { return reinterpret_cast<ReceiveObject*>(self); }

PyObject* interned(const char* text) { return PyUnicode_InternFromString(text); }

// Cancels the wait that is still out, if any.
void drop_waiter(ReceiveObject* self) {
    static PyObject* cancel = interned("cancel");
    if (!self->waiter) return;
    PyObject* waiter = self->waiter;
    self->waiter = nullptr;
    if (cancel) {
        Ref r = Ref::steal(PyObject_CallMethodNoArgs(waiter, cancel));
        if (!r) PyErr_Clear();
    }
    Py_DECREF(waiter);
}

bool future_done(PyObject* future) {
    static PyObject* done = interned("done");
    Ref r = Ref::steal(done ? PyObject_CallMethodNoArgs(future, done) : nullptr);
    if (!r) {
        PyErr_Clear();
        return false;
    }
    return r.get() == Py_True;
}

// One step of the await: PYGEN_RETURN with the payload, PYGEN_NEXT with the
// future to wait for (marked for asyncio's task, as Future.__await__ does),
// or PYGEN_ERROR.
PySendResult step(ReceiveObject* self, PyObject** out) {
    static PyObject* result_name = interned("result");
    static PyObject* blocking = interned("_asyncio_future_blocking");
    *out = nullptr;
    if (self->finished) {
        PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited receive");
        return PYGEN_ERROR;
    }
    if (self->waiter) {
        if (!future_done(self->waiter)) {  // resumed early: keep waiting
            *out = Py_NewRef(self->waiter);
            return PYGEN_NEXT;
        }
        // The wait's outcome: an error ends the receive; None means a
        // message is there, taken below.
        Ref outcome = Ref::steal(PyObject_CallMethodNoArgs(self->waiter, result_name));
        Py_CLEAR(self->waiter);
        if (!outcome) {
            self->finished = true;
            return PYGEN_ERROR;
        }
    }
    if (auto message = self->source->try_take(self->owner)) {
        self->finished = true;
        *out = py_bytes(*message);
        return *out ? PYGEN_RETURN : PYGEN_ERROR;
    }
    // Nothing yet (or another operation got in first): wait for the next.
    PyObject* future = self->source->wait(self->owner);
    if (!future || !blocking || PyObject_SetAttr(future, blocking, Py_True) < 0) {
        Py_XDECREF(future);
        self->finished = true;
        return PYGEN_ERROR;
    }
    self->waiter = future;
    *out = Py_NewRef(future);
    return PYGEN_NEXT;
}

PySendResult am_send(PyObject* self, PyObject*, PyObject** out) { return step(as_receive(self), out); }

PyObject* iternext(PyObject* self) {
    PyObject* out = nullptr;
    switch (step(as_receive(self), &out)) {
        case PYGEN_NEXT:
            return out;
        case PYGEN_RETURN: {
            // The await that called us takes the value out of the exception
            // at once, so the exception is raised as it is made: no context
            // chaining, no second normalisation.
            PyObject* stop = PyObject_CallOneArg(PyExc_StopIteration, out);
            Py_DECREF(out);
            if (stop) PyErr_SetRaisedException(stop);
            return nullptr;
        }
        default:
            return nullptr;
    }
}

PyObject* send(PyObject* self, PyObject*) { return iternext(self); }

// throw(exc) or throw(type[, value[, traceback]]): a receive that is given up
// takes nothing; the exception goes on to the caller.
PyObject* throw_(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || nargs > 3) {
        PyErr_SetString(PyExc_TypeError, "throw expected 1 to 3 arguments");
        return nullptr;
    }
    auto* r = as_receive(self);
    drop_waiter(r);
    r->finished = true;
    PyObject* type = args[0];
    PyObject* value = nargs > 1 ? args[1] : Py_None;
    if (PyExceptionInstance_Check(type)) {
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(type)), type);
    } else if (PyExceptionClass_Check(type)) {
        PyErr_SetObject(type, value);
    } else {
        PyErr_SetString(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException");
        return nullptr;
    }
    if (nargs > 2 && args[2] != Py_None) {
        PyObject* exc = PyErr_GetRaisedException();
        PyException_SetTraceback(exc, args[2]);
        PyErr_SetRaisedException(exc);
    }
    return nullptr;
}

PyObject* close(PyObject* self, PyObject*) {
    auto* r = as_receive(self);
    drop_waiter(r);
    r->finished = true;
    Py_RETURN_NONE;
}

PyObject* await_self(PyObject* self) { return Py_NewRef(self); }

void dealloc(PyObject* self) {
    auto* r = as_receive(self);
    PyTypeObject* type = Py_TYPE(self);
    drop_waiter(r);
    Py_XDECREF(r->owner);
    type->tp_free(self);
    Py_DECREF(type);
}

PyMethodDef methods[] = {
    {"send", &send, METH_O, nullptr},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&throw_)), METH_FASTCALL, nullptr},
    {"close", &close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject* receive_type() {
    static PyTypeObject* type = [] {
        PyType_Slot slots[] = {
            {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc)},
            {Py_tp_iter, reinterpret_cast<void*>(&await_self)},
            {Py_tp_iternext, reinterpret_cast<void*>(&iternext)},
            {Py_am_await, reinterpret_cast<void*>(&await_self)},
            {Py_am_send, reinterpret_cast<void*>(&am_send)},
            {Py_tp_methods, methods},
            {0, nullptr},
        };
        PyType_Spec spec = {"vorn._native.Receive", static_cast<int>(sizeof(ReceiveObject)), 0,
                            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
                            slots};
        return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
    }();
    return type;
}

}  // namespace

PyObject* awaitable(PyObject* owner, const Source& source) {
    Ref loop = Ref::steal(running_loop());
    if (!loop) return nullptr;
    PyTypeObject* type = receive_type();
    if (!type) return nullptr;
    PyObject* self = type->tp_alloc(type, 0);
    if (!self) return nullptr;
    auto* r = as_receive(self);
    r->source = &source;
    r->owner = Py_NewRef(owner);
    r->waiter = nullptr;
    r->finished = false;
    return self;
}

}  // namespace vorn_native::receive
