# bash completion for orvane
_orvane() {
    local cur prev words cword
    _init_completion || return

    local commands="show info get set rm tree convert create"
    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case "$word" in
            -*) ;;
            *) command=$word; break ;;
        esac
    done

    case "$prev" in
        --text-file)
            _filedir
            return
            ;;
        --text | --attr | --attr-file)
            return
            ;;
    esac

    local options
    case "$command" in
        "") options="--help --help-all --version --verbose" ;;
        show | info) options="--help" ;;
        get) options="--help --attr --all" ;;
        set) options="--help --text --text-file --attr --attr-file --all --first" ;;
        rm) options="--help --attr --all --first" ;;
        tree) options="--help --all" ;;
        convert | create) options="--help --compress --encrypt" ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [ -z "$command" ]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    else
        _filedir
    fi
}
complete -F _orvane orvane
